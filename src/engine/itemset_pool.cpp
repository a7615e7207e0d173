/*
 * Holds itemsets with their counts in hash buckets, either as growable entry arrays or packed into
 * flat arrays indexed by bucket starts. A flat pool is built by first checking whether ids and
 * counts fit in 16 bits, widening where they do not, sizing the arrays, and then filling them
 * bucket by bucket. Later batches' entries can be spliced in at each bucket's end, and size-1
 * items of count 0 can be represented by a visit instead of being stored. Order within a bucket is
 * kept throughout, because ties in the selections are broken by it.
 */
#include "engine/itemset_pool.h"

#include <algorithm>
#include <string>
#include <utility>

#include "engine/base/errors.h"

namespace skarnel {

int16_t entrySize(int64_t size) {
  if (size < 0 || size > kMaxEntrySize)
    throw RunError("an itemset of " + std::to_string(size) + " items is longer than the " +
                       std::to_string(kMaxEntrySize) + " an entry holds\n",
                   1);
  return static_cast<int16_t>(size);
}

bool sameItems(const ItemsetEntry& entry, std::span<const int32_t> items) {
  // The length test comes first because std::equal reads items.size() ids from the entry; a longer
  // entry still matches on its prefix.
  return entry.items.size() >= items.size() && std::equal(items.begin(), items.end(), entry.items.begin());
}

void addEntry(EntryArray& bucket, std::span<const int32_t> items, int32_t size, int32_t count) {
  ItemsetEntry& e = bucket.emplace_back();
  e.size = entrySize(size);
  e.items.assign(items.begin(), items.begin() + size);
  e.count = count;
  e.mark = 1;
}

void removeEntry(EntryArray& bucket, std::span<const int32_t> items, int32_t size) {
  if (bucket.size() <= 1) {
    bucket.clear();
    bucket.shrink_to_fit();
    return;
  }
  auto match = std::find_if(bucket.begin(), bucket.end(), [&](const ItemsetEntry& e) {
    return std::equal(items.begin(), items.begin() + size, e.items.begin());
  });
  // Erasing shifts the later entries down, where swapping with the last one would be cheaper but
  // would change the tie-breaking order.
  if (match != bucket.end()) bucket.erase(match);
}

int64_t totalEntries(const ItemsetPool& pool) {
  int64_t total = 0;
  for (const EntryArray& bucket : pool.buckets) total += static_cast<int64_t>(bucket.size());
  return total;
}

bool idsFitNarrow(std::span<const int32_t> ids, size_t size) {
  return std::all_of(ids.begin(), ids.begin() + static_cast<std::ptrdiff_t>(size), PackedInts::fitsNarrow);
}

namespace {

// Whether every entry of `pool` has its first `size` ids, and its count,
// within a FlatPool's 16 bits.
std::pair<bool, bool> fitNarrow(const ItemsetPool& pool, size_t size) {
  bool idsFit = true;
  bool countsFit = true;
  for (const EntryArray& bucket : pool.buckets) {
    for (const ItemsetEntry& e : bucket) {
      // Once one id is too large the flag stays false and the remaining entries' ids are no longer
      // scanned.
      idsFit = idsFit && idsFitNarrow(e.items, size);
      countsFit = countsFit && PackedInts::fitsNarrow(e.count);
    }
  }
  return {idsFit, countsFit};
}

}  // namespace

void FlatPool::widenUnless(bool idsFit, bool countsFit) {
  // A true flag leaves the array as it is, so one that is already wide stays wide. Callers do this
  // before storing, since a value past 16 bits needs the wide form.
  if (!idsFit) ids_.widen();
  if (!countsFit) counts_.widen();
}

FlatPool::FlatPool(const ItemsetPool& pool, int32_t size) : size_(size) {
  const auto total = static_cast<size_t>(totalEntries(pool));
  // With no entries begin_ stays empty, and bucketBegin answers 0 for any bucket.
  if (total == 0) return;
  const auto width = static_cast<size_t>(size);
  const auto [idsFit, countsFit] = fitNarrow(pool, width);
  widenUnless(idsFit, countsFit);
  ids_.resize(total * width);
  counts_.resize(total);
  begin_.reserve(static_cast<size_t>(noOfSlot) + 1);
  size_t at = 0;
  for (const EntryArray& bucket : pool.buckets) {
    begin_.push_back(at);
    for (const ItemsetEntry& e : bucket) {
      ids_.set(at * width, std::span<const int32_t>(e.items).first(width));
      counts_.set(at++, e.count);
    }
  }
  // The extra last element closes the final bucket, so b + 1 is a valid index for every bucket.
  begin_.push_back(at);
}

// Bucket by bucket from the last: each entry moves to its place in the
// grown arrays (never before where it was, so nothing is overwritten before
// it moves), and the added ones follow.
void FlatPool::appendAtBucketEnds(const ItemsetPool& added) {
  const auto more = static_cast<size_t>(totalEntries(added));
  if (more == 0) return;
  const auto width = static_cast<size_t>(size_);
  const auto [idsFit, countsFit] = fitNarrow(added, width);
  widenUnless(idsFit, countsFit);
  const size_t had = counts_.size();
  // A pool that had no entries gets all-zero starts, so each bucket below reads as an empty range.
  if (begin_.empty()) begin_.assign(static_cast<size_t>(noOfSlot) + 1, 0);
  ids_.resize((had + more) * width);
  counts_.resize(had + more);
  size_t end = had + more;  // where the entries of bucket b end in the grown arrays
  // Say buckets 0 and 1 hold 2 and 3 entries and each gains one: end starts at 7. Bucket 1 puts
  // its new entry at 6 and moves old 2..4 to 3..5, leaving end at 3; bucket 0 puts its new entry
  // at 2 and stops, as its own entries need not move.
  for (int32_t b = noOfSlot - 1; b >= 0; --b) {
    const EntryArray& arriving = added.buckets[b];
    const size_t from = begin_[static_cast<size_t>(b)];
    // Both old bounds are read before begin_[b + 1] is overwritten; begin_[b] keeps its old value
    // until the next round, which needs it as its `to`.
    const size_t to = begin_[static_cast<size_t>(b) + 1];
    begin_[static_cast<size_t>(b) + 1] = end;
    end -= arriving.size();
    for (size_t j = 0; j < arriving.size(); ++j) {
      ids_.set((end + j) * width, std::span<const int32_t>(arriving[j].items).first(width));
      counts_.set(end + j, arriving[j].count);
    }
    // The shift equals the number of entries added to the buckets before b. At zero, their starts
    // are already right too.
    const size_t shift = end - to;
    if (shift == 0) break;  // the buckets before this one stay where they are
    ids_.moveBackward(from * width, to * width, end * width);
    counts_.moveBackward(from, to, end);
    end -= to - from;
  }
}

UnlistedZeros::UnlistedZeros(int32_t n, std::vector<int32_t> occurring, Visit visit)
    : n_(n), byBucket_(std::move(occurring)), visit_(std::move(visit)) {
  // For a single id, id % noOfSlot is its bucket. The stable sort keeps the ascending input order
  // within a bucket, and occurringIn's binary searches depend on this grouping.
  std::stable_sort(byBucket_.begin(), byBucket_.end(),
                   [](int32_t a, int32_t b) { return a % noOfSlot < b % noOfSlot; });
}

std::span<const int32_t> UnlistedZeros::occurringIn(int32_t b) const {
  const auto first =
      std::partition_point(byBucket_.begin(), byBucket_.end(), [b](int32_t id) { return id % noOfSlot < b; });
  const auto last = std::partition_point(first, byBucket_.end(), [b](int32_t id) { return id % noOfSlot == b; });
  return {first, last};
}

// Counts the bucket's ids arithmetically, without visiting them. With n_ = 25000 and b = 3, below
// gives 2 + 1 = 3 (ids 3, 10004, 20005); from = 10004 takes off 1, leaving 2 before the occurring
// ones are subtracted. Capping from at n_ makes a larger one yield 0.
int64_t UnlistedZeros::inBucket(int32_t b, int32_t from) const {
  // The ids of bucket b below `end`.
  const auto below = [b](int64_t end) { return end / noOfSlot + (b < end % noOfSlot ? 1 : 0); };
  const std::span<const int32_t> occurring = occurringIn(b);
  const auto occurringFrom = std::ranges::count_if(occurring, [from](int32_t id) { return id >= from; });
  return below(n_) - below(std::min(from, n_)) - occurringFrom;
}

std::vector<std::vector<int32_t>> UnlistedZeros::listByBucket(const std::function<bool(int32_t)>& keep) const {
  std::vector<std::vector<int32_t>> byBucket(static_cast<size_t>(noOfSlot));
  forEach([&](int32_t id) {
    if (!keep || keep(id)) byBucket[static_cast<size_t>(id % noOfSlot)].push_back(id);
  });
  return byBucket;
}

FlatPool::FlatPool(FlatPool listed, UnlistedZeros zeros) : FlatPool(std::move(listed)) {
  zeros_ = std::move(zeros);
  // Without zeros zerosAfter_ stays empty, and zerosAt then answers the bucket's end.
  if (zeros_.empty()) return;
  zerosAfter_.resize(static_cast<size_t>(noOfSlot));
  // Stored as an offset from the bucket's start, not an absolute index, so it stays right when
  // appendAtBucketEnds moves the starts.
  for (int32_t b = 0; b < noOfSlot; ++b)
    zerosAfter_[static_cast<size_t>(b)] = static_cast<uint32_t>(bucketBegin(b + 1) - bucketBegin(b));
}

void FlatPool::forEachEntry(const std::function<void(int32_t, std::span<const int32_t>, int32_t)>& fn) const {
  const std::vector<std::vector<int32_t>> zerosByBucket = zeros_.listByBucket();
  std::vector<int32_t> room;
  const auto listedFromTo = [&](int32_t b, size_t from, size_t to) {
    for (size_t k = from; k < to; ++k) fn(b, ids(k, room), count(k));
  };
  for (int32_t b = 0; b < noOfSlot; ++b) {
    listedFromTo(b, bucketBegin(b), zerosAt(b));
    for (const int32_t& id : zerosByBucket[static_cast<size_t>(b)]) fn(b, std::span<const int32_t>(&id, 1), 0);
    // These are the entries appended after the zeros were attached; without such appends the range
    // is empty.
    listedFromTo(b, zerosAt(b), bucketBegin(b + 1));
  }
}

FlatPool poolFrom(EntryArray&& candidates, int32_t size) {
  FlatPool made = FlatPool::inBucketOrder(
      size, candidates.size(), [&](size_t k) { return std::span<const int32_t>(candidates[k].items); },
      [&](size_t k) { return candidates[k].count; });
  // Released only now because the callbacks above read the candidates twice. Swapping with a
  // temporary frees the storage, which clear() would keep as capacity.
  EntryArray().swap(candidates);
  return made;
}

PoolSet createNewPool(const std::vector<EntryArray>& candidates) {
  PoolSet pools(candidates.size());
  for (size_t s = 0; s < candidates.size(); ++s)
    for (const ItemsetEntry& c : candidates[s]) addEntry(pools[s].buckets[bucketOf(c.items)], c.items, c.size, c.count);
  return pools;
}

}  // namespace skarnel
