// Per-batch maintenance of one size of the window store `set F`.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "engine/base/log.h"
#include "engine/base/worker_pool.h"
#include "engine/itemset_pool.h"
#include "engine/stream/batch_tree.h"

namespace skarnel {

// The stored itemsets of one size of `set F`, found by their ids in constant
// time: the same entry that the scan of its bucket finds first (a pool holds
// each itemset once). An open-addressing table of (bucket, position) slots,
// so indexing millions of entries allocates nothing per entry. Building it
// costs one pass over the pool; it stays valid while entries are only added
// through it or changed in place, and removeFromSetF uses it up.
class StoredItemsets {
 public:
  using Slot = EntrySlot;

  // `room`: entries about to be added, indexed without growing the table.
  StoredItemsets(ItemsetPool& pool, int32_t size, size_t room = 0);
  StoredItemsets(const StoredItemsets&) = delete;
  StoredItemsets& operator=(const StoredItemsets&) = delete;

  // Where the stored entry with these ids sits, or null.
  const Slot* findSlot(std::span<const int32_t> ids) const;
  // The stored entry with these ids, or null.
  ItemsetEntry* find(std::span<const int32_t> ids) const;
  ItemsetEntry& at(const Slot& slot) const { return pool_.buckets[slot.bucket][slot.position]; }
  // Appends a new entry to `bucket` (addEntry) and indexes it.
  void add(int32_t bucket, std::span<const int32_t> ids, int32_t count);

  ItemsetPool& pool() const { return pool_; }
  int32_t size() const { return size_; }

 private:
  // The ids' hash (it also places the cell) and where the entry sits.
  struct Cell {
    uint32_t hash = 0;
    Slot slot{-1, 0};
  };
  void resize(size_t entries);
  void rebuild();
  void remember(Slot slot);
  void place(const Cell& cell);

  ItemsetPool& pool_;
  int32_t size_;
  std::vector<Cell> table_;
  size_t mask_ = 0;
  size_t used_ = 0;
};

// Adds every candidate's count to its stored entry (mark 1), or stores it as
// a new entry (mark 1) at the end of its bucket. An itemset matches an entry
// of the same size with the same ids in the same order (all ascending); only
// the first match in the bucket counts.
void addToSetF(ItemsetPool& setF, const EntryArray& candidates, int32_t size);
// The same through an index of the pool (kept up to date).
void addToSetF(StoredItemsets& stored, const EntryArray& candidates);
// The same with the candidates read from their batch pool, in their order;
// each bucket of the store first grows, at most once, to room for all of its
// batch bucket.
void addToSetF(StoredItemsets& stored, const OrderedPool& candidates);

// Counts every entry still marked 0 exactly in the batch (one buildTreeSet
// call, none when nothing is unmarked), adds the count, and appends each
// nonzero count to the batch pool of the size, in bucket then entry order.
// The counted entries keep mark 0. With `helpers` the counting is spread
// over them (countByAnchor). REQUIRES: batchTree is the current batch's.
void findCountWithZeroMark(ItemsetPool& setF, int32_t size, const BatchTree& batchTree, ItemsetPool& batchPool,
                           WorkerPool* helpers = nullptr);

// Subtracts the expiring batch pool from `set F` (matched entries get mark 1),
// removing entries whose count falls below 1; the others keep their order. An
// expiring itemset no longer stored writes "~~~~~ have error(Size %d)!\n" to
// standard output and the same words, six spaces and its ids ("%d " each) to
// the log, and is skipped. `expiring` is left unchanged.
void removeFromSetF(ItemsetPool& setF, const ItemsetPool& expiring, int32_t size, Log& log);
// The same through an index of the pool, which is no longer valid afterwards.
void removeFromSetF(StoredItemsets& stored, const ItemsetPool& expiring, Log& log);

}  // namespace skarnel
