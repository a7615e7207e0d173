#include "engine/stream/window.h"

#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

#include "engine/base/hashing.h"

namespace skarnel {

namespace {

// The first `size` ids of an entry.
std::span<const int32_t> idsOf(const ItemsetEntry& e, int32_t size) {
  return std::span<const int32_t>(e.items).first(static_cast<size_t>(size));
}

// The high bits of an id list's hash are folded down at the end, because the
// table indexes by the low ones.
constexpr int kHashFold = 31;
// The smallest table: a power of two, as the mask needs.
constexpr size_t kMinCells = 16;

// The store's index may fill three quarters of its cells, not half as the
// engine's smaller tables: it indexes millions of entries, the home cell of a
// look-up is fetched ahead, and the next few cells share its cache line, so
// the longer probes cost little while the table takes a third less memory.
constexpr size_t kFullCells = 3;
constexpr size_t kFullOf = 4;

// True when a table of `cells` cells may hold `entries` entries.
bool holds(size_t cells, size_t entries) { return kFullOf * entries <= kFullCells * cells; }

void reportMissing(const ItemsetEntry& expiring, int32_t size, Log& log) {
  log.out("~~~~~ have error(Size %d)!\n", size);
  log.debug("~~~~~ have error(Size %d)!      ", size);
  for (int32_t id : idsOf(expiring, size)) log.debug("%d ", id);
  log.debug("\n");
}

}  // namespace

// Kept to 32 bits, so that a cell holds it in 12 bytes with the entry's place.
uint32_t StoredItemsets::hashOf(std::span<const int32_t> ids) {
  uint64_t h = kIdHashSeed;
  for (int32_t id : ids) h = mixId(h, id);
  return static_cast<uint32_t>(h ^ (h >> kHashFold));
}

// The entries are placed in bucket order, as `remember` would place them one
// by one; a large store's cells land all over its table, so the cells of the
// entries a few ahead are fetched while one is placed.
StoredItemsets::StoredItemsets(ItemsetPool& pool, int32_t size, size_t room) : pool_(pool), size_(size) {
  resize(std::max(static_cast<size_t>(totalEntries(pool)), room));
  std::vector<Cell> cells;
  cells.reserve(kHashedAtATime);
  auto placeAll = [this, &cells] {
    fetchingAhead(
        cells.size(), [&](size_t k) { return cells[k].hash; }, false, [&](size_t k) { place(cells[k]); });
    cells.clear();
  };
  for (int32_t b = 0; b < noOfSlot; ++b) {
    const EntryArray& bucket = pool.buckets[b];
    for (size_t k = 0; k < bucket.size(); ++k) {
      if (bucket[k].size != size_) continue;
      cells.push_back({hashOf(idsOf(bucket[k], size_)), {b, static_cast<int32_t>(k)}});
      if (cells.size() == kHashedAtATime) placeAll();
    }
  }
  placeAll();
}

void StoredItemsets::prefetchEntry(uint32_t hash) const {
  const Cell& c = table_[hash & mask_];
  if (c.slot.bucket >= 0 && c.hash == hash) __builtin_prefetch(&at(c.slot));
}

const StoredItemsets::Slot* StoredItemsets::findSlot(std::span<const int32_t> ids) const {
  return findHashed(ids, hashOf(ids));
}

const StoredItemsets::Slot* StoredItemsets::findHashed(std::span<const int32_t> ids, uint32_t h) const {
  for (size_t i = h & mask_;; i = (i + 1) & mask_) {
    const Cell& c = table_[i];
    if (c.slot.bucket < 0) return nullptr;
    if (c.hash == h && sameItems(at(c.slot), ids)) return &c.slot;
  }
}

ItemsetEntry* StoredItemsets::find(std::span<const int32_t> ids) const {
  const Slot* slot = findSlot(ids);
  return slot == nullptr ? nullptr : &at(*slot);
}

void StoredItemsets::add(int32_t bucket, std::span<const int32_t> ids, int32_t count) {
  addEntry(pool_.buckets[bucket], ids, size_, count);
  if (!holds(table_.size(), used_ + 1)) rebuild();
  remember({bucket, static_cast<int32_t>(pool_.buckets[bucket].size()) - 1});
}

void StoredItemsets::resize(size_t entries) {
  size_t capacity = kMinCells;
  while (!holds(capacity, entries + 1)) capacity *= 2;
  table_.assign(capacity, Cell{});
  mask_ = capacity - 1;
  used_ = 0;
}

void StoredItemsets::rebuild() {
  std::vector<Cell> old = std::move(table_);
  resize(used_ + 1);
  for (const Cell& c : old)
    if (c.slot.bucket >= 0) place(c);
}

void StoredItemsets::remember(Slot slot) {
  const ItemsetEntry& e = at(slot);
  if (e.size != size_) return;
  // Probing finds the earliest placed of equal keys: the first in bucket order.
  place({hashOf(idsOf(e, size_)), slot});
}

void StoredItemsets::place(const Cell& cell) {
  size_t i = cell.hash & mask_;
  while (table_[i].slot.bucket >= 0) i = (i + 1) & mask_;
  table_[i] = cell;
  ++used_;
}

void addToSetF(ItemsetPool& setF, const EntryArray& candidates, int32_t size) {
  StoredItemsets stored(setF, size);
  addToSetF(stored, candidates);
}

namespace {

// Merges each candidate, `candidateAt(k)` for k = 0..n-1, in that order.
template <typename CandidateAt>
void addEachToSetF(StoredItemsets& stored, size_t n, CandidateAt candidateAt) {
  const int32_t size = stored.size();
  stored.findEach(
      n, [&](size_t k) { return idsOf(candidateAt(k), size); },
      [&](size_t k, const StoredItemsets::Slot* slot) {
        const ItemsetEntry& c = candidateAt(k);
        if (slot != nullptr) {
          ItemsetEntry& e = stored.at(*slot);
          e.count += c.count;
          e.mark = 1;
        } else {
          const std::span<const int32_t> ids = idsOf(c, size);
          stored.add(bucketOf(ids), ids, c.count);
        }
      });
}

}  // namespace

void addToSetF(StoredItemsets& stored, const EntryArray& candidates) {
  addEachToSetF(stored, candidates.size(), [&](size_t k) -> const ItemsetEntry& { return candidates[k]; });
}

// An itemset goes to the bucket of the same number in both pools: each bucket
// of the store grows once, to room for all of its batch bucket. The
// candidates are merged bucket by bucket, each bucket's in candidate order,
// so that new entries are written one bucket after the other. That is the
// result of merging in candidate order: only look-ups of the same itemset,
// which fall in the same bucket in the same order, can see each other's work.
void addToSetF(StoredItemsets& stored, const OrderedPool& candidates) {
  std::vector<const ItemsetEntry*> inBuckets;
  inBuckets.reserve(candidates.order.size());
  for (int32_t b = 0; b < noOfSlot; ++b) {
    EntryArray& bucket = stored.pool().buckets[b];
    const EntryArray& arriving = candidates.pool.buckets[b];
    if (bucket.size() + arriving.size() > bucket.capacity()) bucket.reserve(bucket.size() + arriving.size());
    for (const ItemsetEntry& c : arriving) inBuckets.push_back(&c);
  }
  addEachToSetF(stored, inBuckets.size(), [&](size_t k) -> const ItemsetEntry& { return *inBuckets[k]; });
}

void findCountWithZeroMark(ItemsetPool& setF, int32_t size, const BatchTree& batchTree, ItemsetPool& batchPool,
                           WorkerPool* helpers) {
  // Only the entries whose items all occur in the batch can count more than
  // 0; only their ranks are listed, one after the other.
  std::vector<ItemsetEntry*> counted;
  std::vector<int32_t> ranks;
  std::vector<int32_t> counts;
  std::vector<int32_t> own(static_cast<size_t>(size));
  for (EntryArray& bucket : setF.buckets) {
    for (ItemsetEntry& e : bucket) {
      if (e.mark != 0 || !ranksInBatch(batchTree.pass, idsOf(e, size), own)) continue;
      counted.push_back(&e);
      if (size == 1)
        counts.push_back(batchTree.pass.supportOf(e.items[0]));
      else
        ranks.insert(ranks.end(), own.begin(), own.end());
    }
  }
  if (counted.empty()) return;
  if (size > 1) counts = countByAnchor(batchTree.tree, ranks, size, CountingWay::kCheaper, {helpers});
  // The batch pool's buckets grow once, to fit what they receive.
  std::vector<int32_t> bucketOfCounted(counted.size(), -1);
  std::vector<size_t> room(static_cast<size_t>(noOfSlot), 0);
  for (size_t j = 0; j < counted.size(); ++j) {
    if (counts[j] == 0) continue;
    bucketOfCounted[j] = bucketOf(idsOf(*counted[j], counted[j]->size));
    ++room[bucketOfCounted[j]];
  }
  for (int32_t b = 0; b < noOfSlot; ++b)
    if (room[b] > 0) batchPool.buckets[b].reserve(batchPool.buckets[b].size() + room[b]);
  for (size_t j = 0; j < counted.size(); ++j) {
    ItemsetEntry& e = *counted[j];
    e.count += counts[j];
    if (counts[j] == 0) continue;
    addEntry(batchPool.buckets[bucketOfCounted[j]], idsOf(e, e.size), e.size, counts[j]);
  }
}

namespace {

// Drops the entries at `spent` (sorted by bucket, then position), keeping the
// order of the others.
void dropSlots(ItemsetPool& pool, const std::vector<StoredItemsets::Slot>& spent) {
  for (size_t first = 0; first < spent.size();) {
    EntryArray& bucket = pool.buckets[spent[first].bucket];
    size_t next = first;
    size_t kept = 0;
    for (size_t k = 0; k < bucket.size(); ++k) {
      if (next < spent.size() && spent[next].bucket == spent[first].bucket &&
          spent[next].position == static_cast<int32_t>(k)) {
        ++next;
        continue;
      }
      if (kept != k) bucket[kept] = std::move(bucket[k]);
      ++kept;
    }
    bucket.resize(kept);
    if (bucket.empty()) bucket.shrink_to_fit();
    first = next;
  }
}

}  // namespace

void removeFromSetF(ItemsetPool& setF, const ItemsetPool& expiring, int32_t size, Log& log) {
  StoredItemsets stored(setF, size);
  removeFromSetF(stored, expiring, log);
}

void removeFromSetF(StoredItemsets& stored, const ItemsetPool& expiring, Log& log) {
  // Entries whose count falls below 1 are dropped after the pass, keeping the
  // bucket order: the expiring itemsets are distinct, so no later lookup
  // could have found a dropped entry.
  using Slot = StoredItemsets::Slot;
  const int32_t size = stored.size();
  std::vector<Slot> spent;
  std::vector<const ItemsetEntry*> expired;  // in bucket order, so the look-ups run ahead across buckets
  expired.reserve(static_cast<size_t>(totalEntries(expiring)));
  for (const EntryArray& bucket : expiring.buckets)
    for (const ItemsetEntry& x : bucket) expired.push_back(&x);
  stored.findEach(
      expired.size(), [&](size_t k) { return idsOf(*expired[k], size); },
      [&](size_t k, const Slot* slot) {
        if (slot == nullptr) {
          reportMissing(*expired[k], size, log);
          return;
        }
        ItemsetEntry& e = stored.at(*slot);
        e.count -= expired[k]->count;
        e.mark = 1;
        if (e.count < 1) spent.push_back(*slot);
      });
  std::sort(spent.begin(), spent.end(), [](const Slot& a, const Slot& b) {
    return a.bucket != b.bucket ? a.bucket < b.bucket : a.position < b.position;
  });
  dropSlots(stored.pool(), spent);
}

}  // namespace skarnel
