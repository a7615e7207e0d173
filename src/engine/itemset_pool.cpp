#include "engine/itemset_pool.h"

#include <algorithm>
#include <string>
#include <utility>

#include "engine/base/errors.h"

namespace skarnel {

int32_t bucketOf(std::span<const int32_t> items) {
  int64_t sum = 0;
  for (int32_t id : items) sum += id;
  return static_cast<int32_t>(sum % noOfSlot);
}

int16_t entrySize(int64_t size) {
  if (size < 0 || size > kMaxEntrySize)
    throw RunError("an itemset of " + std::to_string(size) + " items is longer than the " +
                       std::to_string(kMaxEntrySize) + " an entry holds\n",
                   1);
  return static_cast<int16_t>(size);
}

bool sameItems(const ItemsetEntry& entry, std::span<const int32_t> items) {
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
  if (match != bucket.end()) bucket.erase(match);
}

void markZero(ItemsetPool& pool) {
  for (EntryArray& bucket : pool.buckets)
    for (ItemsetEntry& e : bucket) e.mark = 0;
}

int64_t totalEntries(const ItemsetPool& pool) {
  int64_t total = 0;
  for (const EntryArray& bucket : pool.buckets) total += static_cast<int64_t>(bucket.size());
  return total;
}

FlatPool::FlatPool(const ItemsetPool& pool, int32_t size) : size_(size) {
  const auto total = static_cast<size_t>(totalEntries(pool));
  if (total == 0) return;
  ids_.reserve(total * static_cast<size_t>(size));
  counts_.reserve(total);
  begin_.reserve(static_cast<size_t>(noOfSlot) + 1);
  for (const EntryArray& bucket : pool.buckets) {
    begin_.push_back(counts_.size());
    for (const ItemsetEntry& e : bucket) {
      for (int32_t k = 0; k < size; ++k) ids_.push_back(e.items[static_cast<size_t>(k)]);
      counts_.push_back(e.count);
    }
  }
  begin_.push_back(counts_.size());
}

// The entries are moved in bucket by bucket, each bucket's in candidate
// order: the writes run one bucket after the other, and only the reads of
// the candidates jump (fetched a few ahead).
OrderedPool poolFrom(EntryArray&& candidates) {
  OrderedPool made;
  std::vector<int32_t> inBucket(static_cast<size_t>(noOfSlot), 0);
  made.order.reserve(candidates.size());
  for (const ItemsetEntry& c : candidates) {
    const int32_t b = bucketOf(c.items);
    made.order.push_back({b, inBucket[b]++});
  }
  std::vector<size_t> start(static_cast<size_t>(noOfSlot) + 1, 0);
  for (int32_t b = 0; b < noOfSlot; ++b) start[b + 1] = start[b] + static_cast<size_t>(inBucket[b]);
  std::vector<uint32_t> byBucket(candidates.size());
  for (size_t k = 0; k < candidates.size(); ++k)
    byBucket[start[made.order[k].bucket] + static_cast<size_t>(made.order[k].position)] = static_cast<uint32_t>(k);
  constexpr size_t kAhead = 8;
  for (int32_t b = 0; b < noOfSlot; ++b) {
    EntryArray& bucket = made.pool.buckets[b];
    bucket.reserve(static_cast<size_t>(inBucket[b]));
    for (size_t j = start[b]; j < start[b + 1]; ++j) {
      if (j + kAhead < byBucket.size()) __builtin_prefetch(&candidates[byBucket[j + kAhead]]);
      ItemsetEntry& c = candidates[byBucket[j]];
      c.mark = 1;
      bucket.push_back(std::move(c));
    }
  }
  EntryArray().swap(candidates);
  return made;
}

PoolSet createNewPool(const std::vector<EntryArray>& candidates) {
  PoolSet pools;
  pools.reserve(candidates.size());
  for (const EntryArray& c : candidates) pools.push_back(poolFrom(EntryArray(c)).pool);
  return pools;
}

}  // namespace skarnel
