// Per-batch maintenance of one size of the window store `set F`.
#pragma once

#include <cstdint>

#include "batch_tree.h"
#include "itemset_pool.h"
#include "log.h"

namespace skarnel {

// Adds every candidate's count to its stored entry (mark 1), or stores it as
// a new entry (mark 1) at the end of its bucket.
void addToSetF(ItemsetPool& setF, const EntryArray& candidates, int32_t size);

// Counts every entry still marked 0 exactly in the batch (one buildTreeSet
// call, none when nothing is unmarked), adds the count, and appends each
// nonzero count to the batch pool of the size.
void findCountWithZeroMark(ItemsetPool& setF, int32_t size, const BatchTree& batchTree,
                           ItemsetPool& batchPool);

// Subtracts the expiring batch pool from `set F`, removing entries whose count
// falls below 1; an expiring itemset no longer stored gives the diagnostic
// "~~~~~ have error(Size %d)!" (with its ids in the log).
void removeFromSetF(ItemsetPool& setF, const ItemsetPool& expiring, int32_t size, Log& log);

}  // namespace skarnel
