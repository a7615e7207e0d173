// Per-batch maintenance of one size of the window store `set F`.
#pragma once

#include <cstdint>

#include "batch_tree.h"
#include "itemset_pool.h"
#include "log.h"

namespace skarnel {

// Adds every candidate's count to its stored entry (mark 1), or stores it as
// a new entry (mark 1) at the end of its bucket. An itemset matches an entry
// of the same size with the same ids in the same order (all ascending); only
// the first match in the bucket counts.
void addToSetF(ItemsetPool& setF, const EntryArray& candidates, int32_t size);

// Counts every entry still marked 0 exactly in the batch (one buildTreeSet
// call, none when nothing is unmarked), adds the count, and appends each
// nonzero count to the batch pool of the size, in bucket then entry order.
// The counted entries keep mark 0. REQUIRES: batchTree is the current batch's.
void findCountWithZeroMark(ItemsetPool& setF, int32_t size, const BatchTree& batchTree,
                           ItemsetPool& batchPool);

// Subtracts the expiring batch pool from `set F` (matched entries get mark 1),
// removing entries whose count falls below 1; the others keep their order. An
// expiring itemset no longer stored writes "~~~~~ have error(Size %d)!\n" to
// standard output and the same words, six spaces and its ids ("%d " each) to
// the log, and is skipped. `expiring` is left unchanged.
void removeFromSetF(ItemsetPool& setF, const ItemsetPool& expiring, int32_t size, Log& log);

}  // namespace skarnel
