/*
 * Fills, measures and unpacks the flat buckets of one itemset size. A bucket's ids, counts and
 * marks grow in step, so itemset k is found at the same index in each, its ids starting at k *
 * width_. A pool of entries is turned into this form and back bucket by bucket, with the order
 * kept.
 */
#include "engine/store_pool.h"

#include <algorithm>

namespace skarnel {

StoreBucket::Arrays& StoreBucket::arrays() {
  if (!arrays_) arrays_ = std::make_unique<Arrays>();
  return *arrays_;
}

void StoreBucket::append(std::span<const int32_t> ids, int32_t count, uint8_t mark) {
  const std::span<const int32_t> own = ids.first(width_);
  Arrays& a = arrays();
  // Widening comes before the append, which casts to 16 bits while narrow: a count of 70000 would
  // be kept as 4464.
  if (!idsFitNarrow(own, width_)) a.ids.widen();
  if (!PackedInts::fitsNarrow(count)) a.counts.widen();
  a.ids.append(own);
  a.counts.append(std::span<const int32_t>(&count, 1));
  a.marks.push_back(mark);
}

void StoreBucket::reserve(size_t n, bool wideIds) {
  // Returns before arrays() so that converting a pool allocates nothing for its empty buckets.
  if (n == 0) return;
  Arrays& a = arrays();
  if (wideIds) a.ids.widen();
  a.ids.reserve(n * width_);
  a.counts.reserve(n);
  a.marks.reserve(n);
}

StorePool::StorePool(int32_t size) : size_(size), buckets_(static_cast<size_t>(noOfSlot), StoreBucket(size)) {}

StorePool::StorePool(const ItemsetPool& pool, int32_t size) : StorePool(size) {
  for (int32_t b = 0; b < noOfSlot; ++b) {
    const EntryArray& from = pool.buckets[b];
    StoreBucket& into = bucket(b);
    into.reserve(from.size());
    for (const ItemsetEntry& e : from) into.append(e.items, e.count, static_cast<uint8_t>(e.mark));
  }
}

int64_t StorePool::totalEntries() const {
  int64_t total = 0;
  for (const StoreBucket& b : buckets_) total += static_cast<int64_t>(b.size());
  return total;
}

size_t StorePool::heldBytes() const {
  size_t bytes = buckets_.capacity() * sizeof(StoreBucket);
  // The bucket objects are counted above; this adds each one's Arrays struct and the room its
  // vectors hold.
  for (const StoreBucket& b : buckets_) bytes += b.arraysBytes() + b.heldBytes();
  return bytes;
}

ItemsetPool StorePool::entries() const {
  ItemsetPool pool;
  std::vector<int32_t> room;
  for (int32_t b = 0; b < noOfSlot; ++b) {
    const StoreBucket& from = bucket(b);
    EntryArray& into = pool.buckets[b];
    into.reserve(from.size());
    for (size_t k = 0; k < from.size(); ++k) {
      addEntry(into, from.ids(k, room), size_, from.count(k));
      // The mark is not an argument of addEntry, so it is set on the entry just added.
      into.back().mark = from.mark(k);
    }
  }
  return pool;
}

}  // namespace skarnel
