/*
 * Merges a batch's itemset counts into the window store and takes an expiring batch's counts out
 * again, one itemset size per call. Lookups scan a single bucket for the first match. addToSetF
 * has to run before findCountWithZeroMark, because the marks it sets are what tell the second
 * function which entries still need a count. Nothing here sets a mark back to 0.
 */
#include "window.h"

#include <algorithm>

namespace skarnel {

namespace {

// The first `size` ids of an entry.
std::span<const int32_t> idsOf(const ItemsetEntry& e, int32_t size) {
  return std::span<const int32_t>(e.items).first(static_cast<size_t>(size));
}

// The first entry of `bucket` that holds the itemset `ids` of `size`, or end.
EntryArray::iterator findStored(EntryArray& bucket, std::span<const int32_t> ids, int32_t size) {
  return std::find_if(bucket.begin(), bucket.end(), [&](const ItemsetEntry& e) {
    return e.size == size && sameItems(e, ids);
  });
}

void reportMissing(const ItemsetEntry& expiring, int32_t size, Log& log) {
  log.out("~~~~~ have error(Size %d)!\n", size);
  log.debug("~~~~~ have error(Size %d)!      ", size);
  for (int32_t id : idsOf(expiring, size)) log.debug("%d ", id);
  log.debug("\n");
}

}  // namespace

void addToSetF(ItemsetPool& setF, const EntryArray& candidates, int32_t size) {
  for (const ItemsetEntry& c : candidates) {
    const std::span<const int32_t> ids = idsOf(c, size);
    EntryArray& bucket = setF.buckets[bucketOf(ids)];
    auto stored = findStored(bucket, ids, size);
    if (stored == bucket.end()) {
      addEntry(bucket, ids, size, c.count);
    } else {
      stored->count += c.count;
      stored->mark = 1;
    }
  }
}

void findCountWithZeroMark(ItemsetPool& setF, int32_t size, const BatchTree& batchTree,
                           ItemsetPool& batchPool) {
  std::vector<ItemsetEntry*> unmarked;
  std::vector<std::span<const int32_t>> queries;
  for (EntryArray& bucket : setF.buckets) {
    for (ItemsetEntry& e : bucket) {
      if (e.mark != 0) continue;
      // These pointers and id spans refer into the buckets of setF, so no entry of setF may be
      // added or removed until the last loop ends. batchPool must therefore be a different pool.
      unmarked.push_back(&e);
      queries.push_back(idsOf(e, size));
    }
  }
  if (unmarked.empty()) return;
  const std::vector<int32_t> counts = buildTreeSet(batchTree, queries, size);
  for (size_t j = 0; j < unmarked.size(); ++j) {
    ItemsetEntry& e = *unmarked[j];
    // An entry at 7 that occurs 3 times in the batch becomes 10, while the batch pool receives
    // only the 3.
    e.count += counts[j];
    if (counts[j] == 0) continue;
    const std::span<const int32_t> own = idsOf(e, e.size);
    addEntry(batchPool.buckets[bucketOf(own)], own, e.size, counts[j]);
  }
}

void removeFromSetF(ItemsetPool& setF, const ItemsetPool& expiring, int32_t size, Log& log) {
  for (int32_t i = 0; i < noOfSlot; ++i) {
    EntryArray& bucket = setF.buckets[i];
    // Bucket i is compared with bucket i without hashing again, so both pools must have been
    // filled through the same bucketOf.
    for (const ItemsetEntry& x : expiring.buckets[i]) {
      const std::span<const int32_t> ids = idsOf(x, size);
      auto stored = findStored(bucket, ids, size);
      if (stored == bucket.end()) {
        reportMissing(x, size, log);
        continue;
      }
      stored->count -= x.count;
      stored->mark = 1;
      if (stored->count < 1) removeEntry(bucket, ids, size);
    }
  }
}

}  // namespace skarnel
