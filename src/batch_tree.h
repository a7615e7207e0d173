// The batch prefix tree: every item of every transaction of one batch, in the
// rank order of the batch's first pass, and exact itemset counts read from it.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "miner/first_pass.h"
#include "miner/fp_tree.h"
#include "transactions.h"

namespace skarnel {

struct BatchTree {
  FirstPass pass;  // the batch's first pass; pass.rankOf is the item-rank map
  FPTree tree;     // one chain (possibly empty) per rank 0..numItem-1
};

// Builds the tree over `batch` from its first pass (taken over). Released
// with the object.
BatchTree createFPTree(const TransactionBlock& batch, FirstPass pass);

// Exact number of the batch's transactions that contain each itemset (items
// in any order, ids below numItem, each itemset of `size` items).
std::vector<int32_t> buildTreeSet(const BatchTree& batchTree,
                                  std::span<const std::span<const int32_t>> itemsets, int32_t size);

}  // namespace skarnel
