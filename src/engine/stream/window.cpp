#include "engine/stream/window.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "engine/base/hashing.h"

namespace skarnel {

namespace {

// The high bits of an id list's hash are folded down at the end, because the
// table indexes by the low ones.
constexpr int kHashFold = 31;
// The smallest table: a power of two, as the mask needs.
constexpr size_t kMinCells = 16;

// A bucket's index fills at most half its cells: it is one bucket's, made
// again for every bucket a batch reaches (the whole store, twice a batch), so
// its memory is small while the probes of a fuller table, which every stored
// itemset's placing pays, were most of its time.
constexpr size_t kFullOf = 2;

// True when a table of `cells` cells may hold `entries` entries.
bool holds(size_t cells, size_t entries) { return kFullOf * entries <= cells; }

// Kept to 32 bits, so that a cell holds it in 8 bytes with the position.
uint32_t idsHash(std::span<const int32_t> ids) {
  uint64_t h = kIdHashSeed;
  for (int32_t id : ids) h = mixId(h, id);
  return static_cast<uint32_t>(h ^ (h >> kHashFold));
}

// The itemsets of one bucket, found by their ids: the first in bucket order
// of those that hold them. An open-addressing table of positions, made for
// one bucket at a time and reused for the next, so that its cells and the
// bucket stay in the cache while the bucket is worked on.
class BucketIndex {
 public:
  // Indexes the itemsets of `bucket`, with room for `more`.
  void index(const StoreBucket& bucket, size_t more) {
    size_t capacity = kMinCells;
    while (!holds(capacity, bucket.size() + more + 1)) capacity *= 2;
    cells_.assign(capacity, Cell{});
    mask_ = capacity - 1;
    used_ = 0;
    bucket.forEachIds([this](size_t k, std::span<const int32_t> ids) { place(idsHash(ids), static_cast<int32_t>(k)); });
  }
  // The position of the first itemset with these ids, or -1.
  int32_t find(const StoreBucket& bucket, std::span<const int32_t> ids, uint32_t hash) const {
    for (size_t i = hash & mask_;; i = (i + 1) & mask_) {
      const Cell& c = cells_[i];
      if (c.position < 0) return -1;
      if (c.hash == hash && bucket.holds(static_cast<size_t>(c.position), ids)) return c.position;
    }
  }
  // Indexes the itemset just appended to `bucket` (its ids hash to `hash`);
  // a full table is made again, twice the size, from the bucket.
  void add(const StoreBucket& bucket, uint32_t hash) {
    if (holds(cells_.size(), used_ + 1))
      place(hash, static_cast<int32_t>(bucket.size()) - 1);
    else
      index(bucket, bucket.size());
  }

 private:
  struct Cell {
    uint32_t hash = 0;
    int32_t position = -1;  // -1: an empty cell
  };
  void place(uint32_t hash, int32_t position) {
    size_t i = hash & mask_;
    while (cells_[i].position >= 0) i = (i + 1) & mask_;
    cells_[i] = {hash, position};
    ++used_;
  }
  std::vector<Cell> cells_;
  size_t mask_ = 0;
  size_t used_ = 0;
};

void reportMissing(std::span<const int32_t> expiring, int32_t size, Log& log) {
  log.out("~~~~~ have error(Size %d)!\n", size);
  log.debug("~~~~~ have error(Size %d)!      ", size);
  for (int32_t id : expiring) log.debug("%d ", id);
  log.debug("\n");
}

}  // namespace

void addToSetF(StorePool& setF, const EntryArray& candidates) {
  addToSetF(setF,
            FlatPool::inBucketOrder(
                setF.size(), candidates.size(), [&](size_t k) { return std::span<const int32_t>(candidates[k].items); },
                [&](size_t k) { return candidates[k].count; }));
}

namespace {

// Parts of the buckets handed out per thread when buckets are worked on side
// by side: a part that runs long is made up for by the others.
constexpr size_t kBucketPartsPerThread = 8;

// Ranges of buckets handed out when buckets are worked on side by side.
size_t bucketRanges(WorkerPool* helpers) {
  return helpers == nullptr ? 1 : kBucketPartsPerThread * (static_cast<size_t>(helpers->workers()) + 1);
}

// work(k, from, to) for bucketRanges(helpers) consecutive ranges k of the
// buckets [first, last), covering them all, spread over `helpers` (one range
// on the calling thread without them).
void forEachBucketRange(WorkerPool* helpers, int32_t first, int32_t last,
                        const std::function<void(size_t, int32_t, int32_t)>& work) {
  const size_t ranges = bucketRanges(helpers);
  const auto bucketAt = [=](size_t k) {
    return first + static_cast<int32_t>(static_cast<size_t>(last - first) * k / ranges);
  };
  forEachIndex(helpers, ranges, [&](size_t k) { work(k, bucketAt(k), bucketAt(k + 1)); });
}

}  // namespace

void markZero(StorePool& pool, WorkerPool* helpers) {
  forEachBucketRange(helpers, 0, noOfSlot, [&](size_t, int32_t from, int32_t to) {
    for (int32_t b = from; b < to; ++b) std::ranges::fill(pool.bucket(b).marks(), uint8_t{0});
  });
}

namespace {

// A candidate's hash and the position of its stored entry before the merge
// of its bucket (-1: none then).
struct Lookup {
  uint32_t hash;
  int32_t at;
};

// Looks up every candidate of [first, first + arriving) in `bucket`, before
// any is merged, into `found`; returns how many were not stored.
size_t lookUpArriving(const StoreBucket& bucket, const BucketIndex& index, const FlatPool& candidates, size_t first,
                      size_t arriving, std::vector<Lookup>& found, std::vector<int32_t>& room) {
  found.clear();
  size_t fresh = 0;
  for (size_t k = first; k < first + arriving; ++k) {
    const std::span<const int32_t> ids = candidates.ids(k, room);
    const uint32_t hash = idsHash(ids);
    found.push_back({hash, index.find(bucket, ids, hash)});
    if (found.back().at < 0) ++fresh;
  }
  return fresh;
}

// An itemset goes to the bucket of the same number in both pools, so each
// bucket is merged on its own, its candidates in their order, through an
// index of that bucket alone: the same matches as one index of the store,
// with every look-up and append in the bucket at hand. The candidates are
// looked up first, so that each bucket of the store grows once, to room for
// the ones it did not hold (when a large store meets a batch, most are
// stored already); appends move no entry, so the positions found stay
// true, and one not found then is looked up again as it is merged (an
// earlier candidate with the same ids may have stored it).
//
// Here the listed candidates [listedFrom(b), listedTo(b)) of every bucket b
// are merged so, ranges of buckets side by side over `helpers`.
template <typename From, typename To>
void mergeListed(StorePool& setF, const FlatPool& candidates, From listedFrom, To listedTo, WorkerPool* helpers) {
  forEachBucketRange(helpers, 0, noOfSlot, [&](size_t, int32_t from, int32_t to) {
    BucketIndex index;
    std::vector<int32_t> room;
    std::vector<Lookup> found;
    for (int32_t b = from; b < to; ++b) {
      StoreBucket& bucket = setF.bucket(b);
      const size_t first = listedFrom(b);
      const size_t arriving = listedTo(b) - first;
      if (arriving == 0) continue;
      index.index(bucket, arriving);
      const size_t fresh = lookUpArriving(bucket, index, candidates, first, arriving, found, room);
      bucket.reserve(bucket.size() + fresh);
      for (size_t k = first; k < first + arriving; ++k) {
        const Lookup& look = found[k - first];
        int32_t at = look.at;
        std::span<const int32_t> ids;  // read only for a candidate not stored before the merge
        if (at < 0) {
          ids = candidates.ids(k, room);
          at = index.find(bucket, ids, look.hash);
        }
        if (at >= 0) {
          const auto position = static_cast<size_t>(at);
          bucket.setCount(position, bucket.count(position) + candidates.count(k));
          bucket.setMark(position, 1);
          continue;
        }
        bucket.append(ids, candidates.count(k), 1);
        index.add(bucket, look.hash);
      }
    }
  });
}

// Which of the ids below `bound` the size-1 store holds.
std::vector<bool> storedIds(const StorePool& setF, int32_t bound) {
  std::vector<bool> stored(static_cast<size_t>(bound), false);
  for (int32_t b = 0; b < noOfSlot; ++b)
    setF.bucket(b).forEachIds([&](size_t, std::span<const int32_t> ids) {
      if (ids[0] >= 0 && ids[0] < bound) stored[static_cast<size_t>(ids[0])] = true;
    });
  return stored;
}

// The unlisted zeros of one bucket, told apart from the other ids that the
// bucket may hold: its occurring ids are a handful.
class ZerosOfBucket {
 public:
  ZerosOfBucket(const UnlistedZeros& zeros, int32_t b) : bound_(zeros.bound()), occurring_(zeros.occurringIn(b)) {}
  bool holds(int32_t id) const {
    return id >= 0 && id < bound_ && std::find(occurring_.begin(), occurring_.end(), id) == occurring_.end();
  }

 private:
  int32_t bound_;
  std::span<const int32_t> occurring_;
};

// fn(k, id) for every itemset k of bucket b that is one of the unlisted
// zeros (id its one id), in bucket order; returns how many there are.
template <typename Fn>
int64_t forEachStoredZero(StoreBucket& bucket, int32_t b, const UnlistedZeros& zeros, Fn fn) {
  const ZerosOfBucket here(zeros, b);
  int64_t found = 0;
  bucket.forEachIds([&](size_t k, std::span<const int32_t> ids) {
    if (!here.holds(ids[0])) return;
    ++found;
    fn(k, ids[0]);
  });
  return found;
}

// The first id held in 32 bits.
constexpr int32_t kFirstWideId = PackedInts::kNarrowMost + 1;

// Gives every stored one of the unlisted zeros mark 1 (its count gains 0)
// and grows each bucket once to room for the zeros it lacks, its ids
// widened first when one of those is past 16 bits.
void markStoredZeros(StorePool& setF, const UnlistedZeros& zeros, WorkerPool* helpers) {
  forEachBucketRange(helpers, 0, noOfSlot, [&](size_t, int32_t from, int32_t to) {
    for (int32_t b = from; b < to; ++b) {
      StoreBucket& bucket = setF.bucket(b);
      int64_t heldWide = 0;
      const int64_t held = forEachStoredZero(bucket, b, zeros, [&](size_t k, int32_t id) {
        bucket.setMark(k, 1);
        if (id >= kFirstWideId) ++heldWide;
      });
      const int64_t lacking = zeros.inBucket(b) - held;
      bucket.reserve(bucket.size() + static_cast<size_t>(lacking), zeros.inBucket(b, kFirstWideId) > heldWide);
    }
  });
}

// Zeros not stored yet are gathered this many at a time, in their order,
// and then appended bucket by bucket: appended one by one, each lands in
// another bucket than the last, and the arrays of a bucket are seldom in
// the cache.
constexpr size_t kZerosAtATime = size_t{1} << 20;

// Gathered ids, appended to their buckets (count 0, mark 1) in their order
// within each bucket, ranges of buckets side by side.
class ZeroAppender {
 public:
  // Room for `most` ids at a time (no more than kZerosAtATime).
  ZeroAppender(StorePool& setF, WorkerPool* helpers, int64_t most) : setF_(setF), helpers_(helpers) {
    gathered_.reserve(std::min(kZerosAtATime, static_cast<size_t>(most)));
  }
  void add(int32_t id) {
    gathered_.push_back(id);
    if (gathered_.size() == kZerosAtATime) flush();
  }
  // Appends what is gathered.
  void flush() {
    const FlatPool byBucket = FlatPool::inBucketOrder(
        1, gathered_.size(), [&](size_t k) { return std::span<const int32_t>(&gathered_[k], 1); },
        [](size_t) { return 0; });
    forEachBucketRange(helpers_, 0, noOfSlot, [&](size_t, int32_t from, int32_t to) {
      std::vector<int32_t> room;
      for (int32_t b = from; b < to; ++b)
        for (size_t k = byBucket.bucketBegin(b); k < byBucket.bucketBegin(b + 1); ++k)
          setF_.bucket(b).append(byBucket.ids(k, room), 0, 1);
    });
    gathered_.clear();
  }

 private:
  StorePool& setF_;
  WorkerPool* helpers_;
  std::vector<int32_t> gathered_;
};

// The unlisted zeros of a size-1 batch pool, merged as if listed after the
// listed candidates before them in each bucket: a stored one gains 0 and
// mark 1, whatever its place; the others are stored, count 0 and mark 1, in
// the zeros' order.
void mergeUnlistedZeros(StorePool& setF, const UnlistedZeros& zeros, WorkerPool* helpers) {
  const std::vector<bool> stored = storedIds(setF, zeros.bound());
  markStoredZeros(setF, zeros, helpers);
  ZeroAppender appender(setF, helpers, zeros.total());
  zeros.forEach([&](int32_t id) {
    if (!stored[static_cast<size_t>(id)]) appender.add(id);
  });
  appender.flush();
}

}  // namespace

void addToSetF(StorePool& setF, const FlatPool& candidates, WorkerPool* helpers) {
  const auto bucketBegin = [&](int32_t b) { return candidates.bucketBegin(b); };
  const auto zerosAt = [&](int32_t b) { return candidates.zerosAt(b); };
  mergeListed(setF, candidates, bucketBegin, zerosAt, helpers);
  if (candidates.zeros().empty()) return;
  mergeUnlistedZeros(setF, candidates.zeros(), helpers);
  mergeListed(
      setF, candidates, zerosAt, [&](int32_t b) { return candidates.bucketBegin(b + 1); }, helpers);
}

namespace {

// The mark of an entry listed for counting while findCountWithZeroMark runs;
// it is 0 again when the counts are added.
constexpr uint8_t kListed = 2;

// Where the parts of findCountWithZeroMark end: whole buckets, each part of
// at most `atATime` entries (a larger bucket is a part alone).
std::vector<int32_t> countingParts(const StorePool& setF, size_t atATime) {
  std::vector<int32_t> ends;
  size_t entries = 0;
  for (int32_t b = 0; b < noOfSlot; ++b) {
    const size_t n = setF.bucket(b).size();
    if (entries > 0 && entries + n > atATime) {
      ends.push_back(b);
      entries = 0;
    }
    entries += n;
  }
  ends.push_back(noOfSlot);
  return ends;
}

// Marks kListed every entry of buckets [from, to) still marked 0 whose items
// all occur in the batch (only those can count more than 0) and puts in
// `listed` (emptied first) their ranks, one itemset after the other, in
// bucket then entry order (sizes above 1), or their supports (size 1).
void listCounted(StorePool& setF, const FirstPass& pass, const BatchRanks& byId, int32_t from, int32_t to,
                 std::vector<int32_t>& listed) {
  listed.clear();
  const int32_t size = setF.size();
  std::vector<int32_t> own(static_cast<size_t>(size));
  std::vector<int32_t> room;
  for (int32_t b = from; b < to; ++b) {
    StoreBucket& bucket = setF.bucket(b);
    for (size_t k = 0; k < bucket.size(); ++k) {
      if (bucket.mark(k) != 0) continue;
      const std::span<const int32_t> ids = bucket.ids(k, room);
      if (!byId.ranksOf(ids, own)) continue;
      bucket.setMark(k, kListed);
      if (size == 1)
        listed.push_back(pass.supportOf(ids[0]));
      else
        for (int32_t r : own) listed.push_back(r);
    }
  }
}

// The listed entries of buckets [from, to), in listing order, each take the
// next count and mark 0 again; a nonzero count is appended to the batch
// pool. An entry's batch pool bucket is its store bucket (both are bucketOf
// its ids); each grows once, to fit what it receives.
void addListedCounts(StorePool& setF, int32_t from, int32_t to, std::span<const int32_t> counts,
                     ItemsetPool& batchPool) {
  size_t next = 0;
  std::vector<int32_t> ids;
  for (int32_t b = from; b < to; ++b) {
    StoreBucket& bucket = setF.bucket(b);
    const size_t first = next;
    size_t room = 0;
    for (const uint8_t mark : bucket.marks())
      if (mark == kListed && counts[next++] != 0) ++room;
    if (room == 0) {
      for (uint8_t& mark : bucket.marks())
        if (mark == kListed) mark = 0;
      continue;
    }
    EntryArray& into = batchPool.buckets[b];
    into.reserve(into.size() + room);
    next = first;
    for (size_t k = 0; k < bucket.size(); ++k) {
      if (bucket.mark(k) != kListed) continue;
      bucket.setMark(k, 0);
      const int32_t count = counts[next++];
      if (count == 0) continue;
      bucket.setCount(k, bucket.count(k) + count);
      addEntry(into, bucket.ids(k, ids), setF.size(), count);
    }
  }
}

}  // namespace

// Part by part: the buckets of a part are listed in ranges side by side, the
// lists joined in bucket order and counted, and each range takes its share of
// the counts.
void findCountWithZeroMark(StorePool& setF, const BatchTree& batchTree, ItemsetPool& batchPool, WorkerPool* helpers,
                           size_t listedAtATime) {
  const int32_t size = setF.size();
  const BatchRanks byId(batchTree.pass);
  const size_t width = size == 1 ? 1 : static_cast<size_t>(size);
  std::vector<std::vector<int32_t>> lists(bucketRanges(helpers));
  std::vector<size_t> first(lists.size());  // by range: its first itemset in the part
  std::vector<int32_t> listed;
  std::optional<TreeTables> made;  // the batch tree's counting tables, when it has none
  int32_t from = 0;
  for (const int32_t to : countingParts(setF, std::max<size_t>(listedAtATime, 1))) {
    forEachBucketRange(helpers, from, to, [&](size_t k, int32_t a, int32_t b) {
      listCounted(setF, batchTree.pass, byId, a, b, lists[k]);
    });
    listed.clear();
    for (size_t k = 0; k < lists.size(); ++k) {
      first[k] = listed.size() / width;
      listed.insert(listed.end(), lists[k].begin(), lists[k].end());
    }
    if (!listed.empty()) {
      const std::vector<int32_t> counts = size == 1 ? listed
                                                    : countByAnchor(batchTree.tree, tablesOf(batchTree, made), listed,
                                                                    size, CountingWay::kCheaper, {helpers});
      forEachBucketRange(helpers, from, to, [&](size_t k, int32_t a, int32_t b) {
        addListedCounts(setF, a, b, std::span(counts).subspan(first[k]), batchPool);
      });
    }
    from = to;
  }
}

void removeFromSetF(StorePool& setF, const ItemsetPool& expiring, Log& log) {
  removeFromSetF(setF, FlatPool(expiring, setF.size()), log);
}

namespace {

// Stands in a bucket's list of missing expiring entries for its unlisted
// zeros that are not stored, in their place.
constexpr size_t kMissingZeros = SIZE_MAX;

// The expiring entries [first, end) of one bucket subtracted from it as
// removeFromSetF says: the positions of those spent are added to `spent`,
// those not stored to `missing`.
void expireListed(StoreBucket& bucket, const BucketIndex& index, const FlatPool& expiring, size_t first, size_t end,
                  std::vector<int32_t>& spent, std::vector<size_t>& missing, std::vector<int32_t>& room) {
  for (size_t k = first; k < end; ++k) {
    const std::span<const int32_t> ids = expiring.ids(k, room);
    const int32_t at = index.find(bucket, ids, idsHash(ids));
    if (at < 0) {
      missing.push_back(k);
      continue;
    }
    const auto position = static_cast<size_t>(at);
    const int32_t count = bucket.count(position) - expiring.count(k);
    bucket.setMark(position, 1);
    // A spent itemset is dropped below whatever its count: 0 keeps the
    // counts of the bucket narrow until then.
    bucket.setCount(position, std::max(count, 0));
    if (count < 1) spent.push_back(at);
  }
}

// The unlisted zeros of bucket b subtracted from it: each stored one gets
// mark 1 and is spent when its count is below 1 (what subtracting 0 does,
// in any order: the expiring itemsets are distinct). When some of the
// bucket's zeros are not stored, `found` gets the ids of those that are,
// ascending (it is left empty otherwise); returns whether some are not.
bool expireUnlistedZeros(StoreBucket& bucket, int32_t b, const UnlistedZeros& zeros, std::vector<int32_t>& spent,
                         std::vector<int32_t>& found) {
  const int64_t stored = forEachStoredZero(bucket, b, zeros, [&](size_t k, int32_t) {
    bucket.setMark(k, 1);
    const int32_t count = bucket.count(k);
    bucket.setCount(k, std::max(count, 0));
    if (count < 1) spent.push_back(static_cast<int32_t>(k));
  });
  if (stored == zeros.inBucket(b)) return false;
  forEachStoredZero(bucket, b, zeros, [&](size_t, int32_t id) { found.push_back(id); });
  std::sort(found.begin(), found.end());
  return true;
}

// Drops the itemsets at the `spent` positions (in any order, repeats
// allowed) from the bucket, keeping the order of the others.
void dropSpent(StoreBucket& bucket, std::vector<int32_t>& spent) {
  if (spent.empty()) return;
  std::sort(spent.begin(), spent.end());
  spent.erase(std::unique(spent.begin(), spent.end()), spent.end());
  size_t next = 0;
  bucket.keepIf([&](size_t k) {
    if (next < spent.size() && spent[next] == static_cast<int32_t>(k)) {
      ++next;
      return false;
    }
    return true;
  });
}

}  // namespace

// Bucket by bucket, in the order of the expiring entries (bucket, then
// position), through an index of the bucket alone. Entries whose count falls
// below 1 are dropped after their bucket's pass, keeping the bucket order:
// the expiring itemsets are distinct, so no later look-up could have found a
// dropped entry. The buckets are independent; the itemsets no longer stored
// are reported once every range is done, in bucket then position order.
void removeFromSetF(StorePool& setF, const FlatPool& expiring, Log& log, WorkerPool* helpers) {
  const UnlistedZeros& zeros = expiring.zeros();
  std::vector<std::vector<size_t>> missing(static_cast<size_t>(noOfSlot));  // by bucket, filled by its range
  // By bucket, whether some of its unlisted zeros are not stored, and then
  // the ones that were.
  std::vector<uint8_t> zerosMissingIn(missing.size(), 0);
  std::vector<std::vector<int32_t>> storedZeros(zeros.empty() ? 0 : missing.size());
  forEachBucketRange(helpers, 0, noOfSlot, [&](size_t, int32_t from, int32_t to) {
    BucketIndex index;
    std::vector<int32_t> spent;
    std::vector<int32_t> room;
    for (int32_t b = from; b < to; ++b) {
      const size_t first = expiring.bucketBegin(b);
      const size_t end = expiring.bucketBegin(b + 1);
      const bool withZeros = !zeros.empty() && zeros.inBucket(b) > 0;
      if (first == end && !withZeros) continue;
      StoreBucket& bucket = setF.bucket(b);
      std::vector<size_t>& missingHere = missing[static_cast<size_t>(b)];
      index.index(bucket, 0);
      spent.clear();
      expireListed(bucket, index, expiring, first, expiring.zerosAt(b), spent, missingHere, room);
      if (withZeros && expireUnlistedZeros(bucket, b, zeros, spent, storedZeros[static_cast<size_t>(b)])) {
        missingHere.push_back(kMissingZeros);
        zerosMissingIn[static_cast<size_t>(b)] = 1;
      }
      expireListed(bucket, index, expiring, expiring.zerosAt(b), end, spent, missingHere, room);
      dropSpent(bucket, spent);
    }
  });
  const std::vector<std::vector<int32_t>> missingZeros =
      std::ranges::count(zerosMissingIn, 1) == 0
          ? std::vector<std::vector<int32_t>>()
          : zeros.listByBucket([&](int32_t id) {
              const auto b = static_cast<size_t>(id % noOfSlot);
              return zerosMissingIn[b] != 0 && !std::binary_search(storedZeros[b].begin(), storedZeros[b].end(), id);
            });
  std::vector<int32_t> room;
  for (size_t b = 0; b < missing.size(); ++b) {
    for (const size_t k : missing[b]) {
      if (k != kMissingZeros) {
        reportMissing(expiring.ids(k, room), setF.size(), log);
        continue;
      }
      for (const int32_t& id : missingZeros[b]) reportMissing(std::span<const int32_t>(&id, 1), setF.size(), log);
    }
  }
}

}  // namespace skarnel
