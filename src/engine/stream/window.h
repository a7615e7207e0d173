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
#include "engine/store_pool.h"
#include "engine/stream/batch_tree.h"

namespace skarnel {

// Sets mark 0 on every itemset of `pool`, ranges of buckets side by side
// over `helpers` (all on the calling thread without them).
void markZero(StorePool& pool, WorkerPool* helpers = nullptr);

// Adds every candidate's count to its stored itemset (mark 1), or stores it
// as a new one (mark 1) at the end of its bucket, the candidates taken in
// their order. An itemset matches the stored one with the same ids in the
// same order (all ascending). REQUIRES: every candidate holds at least
// setF.size() ids.
void addToSetF(StorePool& setF, const EntryArray& candidates);
// The same with the candidates read from their batch pool (flat, of the
// size of `setF`): they are merged bucket by bucket, each through an index
// of its bucket alone; each bucket of the store first grows, at most once, to
// room for the candidates of its batch bucket that it does not hold yet (no
// more: a bucket whose candidates are all stored keeps its capacity). With
// `helpers` ranges of buckets are merged side by side.
void addToSetF(StorePool& setF, const FlatPool& candidates, WorkerPool* helpers = nullptr);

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
void findCountWithZeroMark(StorePool& setF, const BatchTree& batchTree, ItemsetPool& batchPool,
                           WorkerPool* helpers = nullptr, size_t listedAtATime = kListedAtATime);

// Subtracts the expiring batch pool from `set F` (matched itemsets get mark
// 1), removing those whose count falls below 1; the others keep their order.
// An expiring itemset no longer stored writes "~~~~~ have error(Size %d)!\n"
// to standard output and the same words, six spaces and its ids ("%d " each)
// to the log, and is skipped. `expiring` is left unchanged; its itemsets are
// distinct.
void removeFromSetF(StorePool& setF, const ItemsetPool& expiring, Log& log);
// The same, bucket by bucket, with the expiring pool kept flat (of the size
// of `setF`); with `helpers` ranges of buckets side by side, the log written
// as without.
void removeFromSetF(StorePool& setF, const FlatPool& expiring, Log& log, WorkerPool* helpers = nullptr);

}  // namespace skarnel
