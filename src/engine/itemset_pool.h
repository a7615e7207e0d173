// Itemsets with counts, and the hashed pools that hold one size's itemsets.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <span>
#include <vector>

#include "engine/config.h"
#include "engine/item_ids.h"
#include "engine/packed_ints.h"

namespace skarnel {

// One itemset with a count; the element of every pool bucket and of every
// candidate, output and result array. The entry holds its ids (in place for
// the usual sizes: an array of entries is one allocation). The fields run
// from the widest down so that no padding sits between them: 40 bytes an
// entry, which sets the memory of the candidate arrays (the window store
// and the batch pools keep their itemsets flat: StorePool, FlatPool).
struct ItemsetEntry {
  ItemIds items;      // the itemset; ascending in every pool
  int32_t count = 0;  // support over the container's scope
  int16_t size = 0;   // number of items, at most kMaxEntrySize
  int16_t mark = 0;   // 1 = count already includes the current batch
};
static_assert(sizeof(ItemsetEntry) == 40, "an entry is its ids, its count and two narrow fields");

// Largest itemset size an entry can hold.
inline constexpr int32_t kMaxEntrySize = std::numeric_limits<int16_t>::max();

// `size` as an entry's size field. Throws a RunError (status 1) when it exceeds
// kMaxEntrySize (a run of that many sizes would need more than 32767 x
// noOfSlot buckets in the window store alone, past any machine's memory).
int16_t entrySize(int64_t size);

// A contiguous array of entries; its length is its size().
using EntryArray = std::vector<ItemsetEntry>;

// One size's hash table: noOfSlot buckets, each in insertion order (ties in
// the selections are broken by that order). A bucket's length is its size().
struct ItemsetPool {
  std::vector<EntryArray> buckets = std::vector<EntryArray>(noOfSlot);
};

// One pool per size (index = size - 1): the pools a batch builds.
using PoolSet = std::vector<ItemsetPool>;

// Bucket of an itemset: the sum of its ids modulo noOfSlot (ids are
// non-negative; the sum is taken wide, so it cannot overflow).
inline int32_t bucketOf(std::span<const int32_t> items) {
  int64_t sum = 0;
  for (int32_t id : items) sum += id;
  return static_cast<int32_t>(sum % noOfSlot);
}

// True when the first `size` ids of `entry` equal `items` position by position.
bool sameItems(const ItemsetEntry& entry, std::span<const int32_t> items);

// Appends {size, copy of the first `size` ids, count, mark 1} to `bucket`.
void addEntry(EntryArray& bucket, std::span<const int32_t> items, int32_t size, int32_t count);

// Removes the entry whose first `size` ids equal `items` (its `size` field is
// not compared), keeping the order of the others. REQUIRES: exactly one
// entry matches; a bucket of one entry is emptied without comparing.
void removeEntry(EntryArray& bucket, std::span<const int32_t> items, int32_t size);

// Number of entries in the pool (the sum of its bucket lengths).
int64_t totalEntries(const ItemsetPool& pool);

// A batch pool holding a copy of every candidate (mark 1), bucket by bucket
// in candidate order; no duplicate check. One pool per candidate array.
PoolSet createNewPool(const std::vector<EntryArray>& candidates);

// Where an entry sits in a pool.
struct EntrySlot {
  int32_t bucket;
  int32_t position;
};

// Size-1 entries of count 0 that a batch pool holds without listing them:
// every id of 0..n-1 but the occurring ones, in the order that a visit hands
// them over (the declared items that do not occur in a batch, as its first
// pass ranks them). Under millions of declared items a batch of a few
// transactions has millions of them, and the window keeps a batch pool per
// batch: listed, they took more memory than the store itself.
class UnlistedZeros {
 public:
  // visit(fn) calls fn(id) once for each of the ids, in their order.
  using Visit = std::function<void(const std::function<void(int32_t)>&)>;

  UnlistedZeros() = default;
  // REQUIRES: `occurring` ascending and distinct, in 0..n-1; `visit` hands
  // over every other id of 0..n-1 once, each time it is called.
  UnlistedZeros(int32_t n, std::vector<int32_t> occurring, Visit visit);

  // The ids are those of 0..bound()-1 that are not occurring.
  int32_t bound() const { return n_; }
  int64_t total() const { return n_ - static_cast<int64_t>(byBucket_.size()); }
  bool empty() const { return total() == 0; }
  // The occurring ids of bucket b (bucketOf of the id alone), ascending:
  // an id of the bucket in 0..bound()-1 is one of them or one of the zeros.
  // Costs a binary search over the occurring ids.
  std::span<const int32_t> occurringIn(int32_t b) const;
  // How many of them fall in bucket b (those from `from` on).
  int64_t inBucket(int32_t b, int32_t from = 0) const;
  // fn(id) for each in their order.
  void forEach(const std::function<void(int32_t)>& fn) const {
    if (!empty()) visit_(fn);
  }
  // Those for which keep(id) is true (all without `keep`), by bucket (noOfSlot
  // lists), each in their order: memory for every one listed.
  std::vector<std::vector<int32_t>> listByBucket(const std::function<bool(int32_t)>& keep = {}) const;
  // Bytes held beside what the visit holds.
  size_t heldBytes() const { return byBucket_.capacity() * sizeof(int32_t); }

 private:
  int32_t n_ = 0;
  std::vector<int32_t> byBucket_;  // the occurring ids by bucket, then ascending
  Visit visit_;
};

// A batch pool as flat arrays: each entry's first `size` ids and its count,
// bucket by bucket in entry order, with nothing else of the entries. The ids
// are held in 16 bits each when every id of the pool is below 65536, and so
// are the counts when every count is (a batch's counts are below R): a
// size-4 entry then takes 10 bytes in place of 20, and an entry's 40. The
// same ids and counts read back either way. A batch made ahead holds its
// candidates so, and the window keeps each batch pool so until it expires.
class FlatPool {
 public:
  FlatPool() = default;
  // The entries of `pool`, which is left as it is.
  FlatPool(const ItemsetPool& pool, int32_t size);
  // The size-1 pool of `listed`'s entries followed, in each bucket, by the
  // `zeros` of that bucket in their order. REQUIRES: listed.size() == 1, no
  // zeros of its own, and none of its ids among the zeros.
  FlatPool(FlatPool listed, UnlistedZeros zeros);

  // Itemsets 0..n-1 (ids `idsAt(k)`, at least `size` of them, and count
  // `countAt(k)`), each in the bucket of its first `size` ids, the itemsets
  // of a bucket in that order: the pool that adding them one by one would
  // make, with no duplicate check. Each is read twice.
  template <typename IdsAt, typename CountAt>
  static FlatPool inBucketOrder(int32_t size, size_t n, IdsAt idsAt, CountAt countAt);
  // The same for the n itemsets that `visitAll(add)` hands over in order,
  // calling add(ids, count) for each (ids valid during the call): it is
  // called twice and hands over the same itemsets both times.
  template <typename VisitAll>
  static FlatPool fromVisits(int32_t size, size_t n, VisitAll visitAll);

  int32_t size() const { return size_; }
  // Every entry, the unlisted zeros with the listed ones.
  int64_t entries() const { return static_cast<int64_t>(listed()) + zeros_.total(); }
  // The listed entries, those that ids() and count() read.
  size_t listed() const { return counts_.size(); }
  // The listed entries of bucket b are those from bucketBegin(b) to
  // bucketBegin(b + 1); its unlisted zeros, when there are any, come in the
  // bucket's order before listed entry zerosAt(b) (entries appended since
  // the pool was made follow them).
  size_t bucketBegin(int32_t b) const { return begin_.empty() ? 0 : begin_[static_cast<size_t>(b)]; }
  const UnlistedZeros& zeros() const { return zeros_; }
  size_t zerosAt(int32_t b) const {
    return zerosAfter_.empty() ? bucketBegin(b + 1) : bucketBegin(b) + zerosAfter_[static_cast<size_t>(b)];
  }
  // fn(bucket, ids, count) for every entry, bucket by bucket in its order,
  // the unlisted zeros in their places (ids valid during the call). Costs
  // a list of the zeros by bucket while it runs.
  void forEachEntry(const std::function<void(int32_t, std::span<const int32_t>, int32_t)>& fn) const;
  // The size() ids of entry k: read into `room` (grown to size() when
  // shorter) when they are held in 16 bits, else the held ones. Valid until
  // `room` or the pool changes.
  std::span<const int32_t> ids(size_t k, std::vector<int32_t>& room) const {
    const auto width = static_cast<size_t>(size_);
    if (room.size() < width) room.resize(width);
    return ids_.read(k * width, std::span<int32_t>(room).first(width));
  }
  int32_t count(size_t k) const { return counts_[k]; }
  // Whether the ids, and the counts, are held in 16 bits each.
  bool narrowIds() const { return !ids_.wide(); }
  bool narrowCounts() const { return !counts_.wide(); }
  // Bytes the pool's arrays hold.
  size_t heldBytes() const {
    return ids_.heldBytes() + counts_.heldBytes() + begin_.capacity() * sizeof(size_t) + zeros_.heldBytes() +
           zerosAfter_.capacity() * sizeof(uint32_t);
  }

  // Appends the entries of each bucket of `added` (their first size() ids
  // and count) after those of the same bucket here, in their order: the flat
  // form of the pool holding both. The entries here are moved within their
  // arrays, not copied to another pool; the arrays grow to the exact room.
  void appendAtBucketEnds(const ItemsetPool& added);

 private:
  // Holds the ids, or the counts, in 32 bits unless the ones to come fit in 16.
  void widenUnless(bool idsFit, bool countsFit);

  int32_t size_ = 0;
  PackedInts ids_;             // size_ ids per entry
  PackedInts counts_;          // one per entry
  std::vector<size_t> begin_;  // by bucket (noOfSlot + 1): its first entry; empty when there is none
  UnlistedZeros zeros_;
  std::vector<uint32_t> zerosAfter_;  // by bucket, with zeros: its listed entries before them
};

// True when every one of the first `size` ids of `ids` fits a FlatPool's 16 bits.
bool idsFitNarrow(std::span<const int32_t> ids, size_t size);

// The batch pool of one candidate array, flat, in candidate order within
// each bucket: the same entries as a copy (createNewPool), with no second
// copy of the candidates alive once it is made. `candidates` is left empty
// and released. REQUIRES: each entry holds at least `size` ids.
FlatPool poolFrom(EntryArray&& candidates, int32_t size);

template <typename IdsAt, typename CountAt>
FlatPool FlatPool::inBucketOrder(int32_t size, size_t n, IdsAt idsAt, CountAt countAt) {
  return fromVisits(size, n, [&](auto add) {
    for (size_t k = 0; k < n; ++k) add(idsAt(k), countAt(k));
  });
}

// Once to count each bucket's itemsets and see whether the values fit in 16
// bits, once to place them.
template <typename VisitAll>
FlatPool FlatPool::fromVisits(int32_t size, size_t n, VisitAll visitAll) {
  FlatPool made;
  made.size_ = size;
  if (n == 0) return made;
  const auto width = static_cast<size_t>(size);
  made.begin_.assign(static_cast<size_t>(noOfSlot) + 1, 0);
  bool idsFit = true;
  bool countsFit = true;
  visitAll([&](std::span<const int32_t> ids, int32_t count) {
    ++made.begin_[static_cast<size_t>(bucketOf(ids.first(width))) + 1];
    idsFit = idsFit && idsFitNarrow(ids, width);
    countsFit = countsFit && PackedInts::fitsNarrow(count);
  });
  for (size_t b = 1; b < made.begin_.size(); ++b) made.begin_[b] += made.begin_[b - 1];
  std::vector<size_t> next(made.begin_.begin(), made.begin_.end() - 1);
  made.widenUnless(idsFit, countsFit);
  made.ids_.resize(n * width);
  made.counts_.resize(n);
  visitAll([&](std::span<const int32_t> ids, int32_t count) {
    const size_t at = next[static_cast<size_t>(bucketOf(ids.first(width)))]++;
    made.ids_.set(at * width, ids.first(width));
    made.counts_.set(at, count);
  });
  return made;
}

}  // namespace skarnel
