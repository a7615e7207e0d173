// Per-batch maintenance of one size of the window store `set F`.
#pragma once

#include <algorithm>
#include <array>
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
// so indexing millions of entries allocates nothing per entry. The table is
// built at the first look-up (one pass over the pool); it stays valid while
// entries are only added through it or changed in place. The merge of a
// batch pool and removeFromSetF work bucket by bucket without it, and drop
// it (forget) when they change the pool.
class StoredItemsets {
 public:
  using Slot = EntrySlot;

  // `room`: the entries a merge may add. The table is sized for the larger
  // of the stored entries and `room`, not their sum: a batch's candidates are
  // mostly stored already when the store is large (10^7 declared items of
  // count 0), and a merge that adds more grows the table once.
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

  // Looks up itemsets 0..n-1 (`idsAt(k)` gives the ids of the k-th) one after
  // the other, calling visit(k, findSlot(idsAt(k))) before the next look-up,
  // so that `visit` may add entries that later look-ups find. The same
  // look-ups as a loop over findSlot; only the table's cells of the itemsets
  // a few places ahead are fetched from memory while one is looked up.
  template <typename IdsAt, typename Visit>
  void findEach(size_t n, IdsAt idsAt, Visit visit);

  ItemsetPool& pool() const { return pool_; }
  int32_t size() const { return size_; }
  // Drops the table (made again at the next look-up): for a change to the
  // pool made past it.
  void forget();

 private:
  // The ids' hash (it also places the cell) and where the entry sits.
  struct Cell {
    uint32_t hash = 0;
    Slot slot{-1, 0};
  };
  static uint32_t hashOf(std::span<const int32_t> ids);
  const Slot* findHashed(std::span<const int32_t> ids, uint32_t hash) const;
  void prefetchHome(uint32_t hash) const { __builtin_prefetch(&table_[hash & mask_]); }
  // The entry of the home cell of `hash`, when that cell holds the hash: the
  // entry the look-up compares first (its cell fetched a few look-ups ago).
  void prefetchEntry(uint32_t hash) const;
  // step(k) for k = 0..count-1 in order, the home cell of hashAt(k + ahead)
  // fetched before each step and, when `entries`, the entry that the home
  // cell of hashAt(k + ahead / 2) points at (its cell fetched by then).
  template <typename HashAt, typename Step>
  void fetchingAhead(size_t count, HashAt hashAt, bool entries, Step step) const;
  // Itemsets hashed at a time by findEach, and how far ahead the cells are
  // fetched (the entries half as far).
  static constexpr size_t kHashedAtATime = 1024;
  static constexpr size_t kFetchAhead = 16;

  void build() const;
  void resize(size_t entries) const;
  void rebuild();
  void remember(Slot slot);
  void place(const Cell& cell) const;

  ItemsetPool& pool_;
  int32_t size_;
  size_t room_;
  // Made at the first look-up, by the const ones too.
  mutable bool built_ = false;
  mutable std::vector<Cell> table_;
  mutable size_t mask_ = 0;
  mutable size_t used_ = 0;
};

template <typename IdsAt, typename Visit>
void StoredItemsets::findEach(size_t n, IdsAt idsAt, Visit visit) {
  build();
  std::array<uint32_t, kHashedAtATime> hashes;  // written before each is read
  for (size_t from = 0; from < n; from += kHashedAtATime) {
    const size_t count = std::min(kHashedAtATime, n - from);
    for (size_t k = 0; k < count; ++k) hashes[k] = hashOf(idsAt(from + k));
    fetchingAhead(
        count, [&](size_t k) { return hashes[k]; }, true,
        [&](size_t k) { visit(from + k, findHashed(idsAt(from + k), hashes[k])); });
  }
}

template <typename HashAt, typename Step>
void StoredItemsets::fetchingAhead(size_t count, HashAt hashAt, bool entries, Step step) const {
  for (size_t k = 0; k < std::min(kFetchAhead, count); ++k) prefetchHome(hashAt(k));
  for (size_t k = 0; k < count; ++k) {
    if (k + kFetchAhead < count) prefetchHome(hashAt(k + kFetchAhead));
    if (entries && k + kFetchAhead / 2 < count) prefetchEntry(hashAt(k + kFetchAhead / 2));
    step(k);
  }
}

// markZero on `pool`, ranges of buckets side by side over `helpers`.
void markZero(ItemsetPool& pool, WorkerPool* helpers);

// Adds every candidate's count to its stored entry (mark 1), or stores it as
// a new entry (mark 1) at the end of its bucket. An itemset matches an entry
// of the same size with the same ids in the same order (all ascending); only
// the first match in the bucket counts.
void addToSetF(ItemsetPool& setF, const EntryArray& candidates, int32_t size);
// The same through an index of the pool (kept up to date).
void addToSetF(StoredItemsets& stored, const EntryArray& candidates);
// The same with the candidates read from their batch pool (flat, of the
// size of `stored`), with the result of merging them in their order: they
// are merged bucket by bucket, each through an index of its bucket alone
// (the table of `stored` is dropped); each bucket of the store first grows,
// at most once, to room for the candidates of its batch bucket that it does
// not hold yet (no more: a bucket whose candidates are all stored keeps its
// capacity). With `helpers` ranges of buckets are merged side by side.
void addToSetF(StoredItemsets& stored, const FlatPool& candidates, WorkerPool* helpers = nullptr);

// Entries of the store that findCountWithZeroMark lists and counts at a
// time: the ranks of a part, their copy in anchor order and their counts
// stay a few tens of MB whatever the store holds.
inline constexpr size_t kListedAtATime = size_t{1} << 20;

// Counts every entry still marked 0 exactly in the batch (the counts of
// buildTreeSet: of the entries whose items all occur, one countByAnchor call
// per part of whole buckets of at most `listedAtATime` entries (a larger
// bucket alone), none for a part where there is none), adds the count, and
// appends each nonzero count to the batch pool of the size, in bucket then
// entry order; the parts change nothing of that. The counted entries keep
// mark 0. With `helpers` ranges of buckets are listed and given their counts
// side by side, and the counting is spread over them (countByAnchor).
// REQUIRES: batchTree is the current batch's.
void findCountWithZeroMark(ItemsetPool& setF, int32_t size, const BatchTree& batchTree, ItemsetPool& batchPool,
                           WorkerPool* helpers = nullptr, size_t listedAtATime = kListedAtATime);

// Subtracts the expiring batch pool from `set F` (matched entries get mark 1),
// removing entries whose count falls below 1; the others keep their order. An
// expiring itemset no longer stored writes "~~~~~ have error(Size %d)!\n" to
// standard output and the same words, six spaces and its ids ("%d " each) to
// the log, and is skipped. `expiring` is left unchanged.
void removeFromSetF(ItemsetPool& setF, const ItemsetPool& expiring, int32_t size, Log& log);
// The same on the pool of `stored`, bucket by bucket (its table is dropped),
// the expiring pool kept flat (of the size of `stored`); with `helpers`
// ranges of buckets side by side, the log written as without.
void removeFromSetF(StoredItemsets& stored, const FlatPool& expiring, Log& log, WorkerPool* helpers = nullptr);

}  // namespace skarnel
