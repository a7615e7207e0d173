// The K-th largest count of a pool, its top-K output with ties, and the
// ascending item order of itemsets.
//
// Both selections take entries in this order: descending count; among equal
// counts the lower bucket first; within a bucket, the order quicksort_i
// leaves among equal counts. Entries with a count of 0 or less are never taken.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/itemset_pool.h"
#include "engine/store_pool.h"

namespace skarnel {

// The K-th largest positive count (every entry counted on its own); the
// smallest positive count when fewer than K entries are positive; 0 when none
// is. REQUIRES: K >= 1.
int32_t find_KthFrequent(const StorePool& pool, int32_t K);

// The first K entries taken, then every further one whose count equals the
// K-th taken count, at most `cap` entries, in the order above. Each output
// entry has the pool's size, the stored count, mark and a copy of the stored
// items (the stored items are ascending, so sorting the output changes
// nothing). REQUIRES: K >= 1.
EntryArray find_output(const StorePool& pool, int32_t K, int32_t cap);

// Puts the ids of every entry of `entries` into ascending order, in place.
void sortItemOrderEach(EntryArray& entries);

// sortItemOrderEach for every size's array.
void sortItemOrder(std::vector<EntryArray>& perSize);

}  // namespace skarnel
