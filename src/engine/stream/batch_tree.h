// The batch prefix tree: every item of every transaction of one batch, in the
// rank order of the batch's first pass, and exact itemset counts read from it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "engine/miner/first_pass.h"
#include "engine/miner/fp_tree.h"
#include "engine/stream/anchor_counts.h"
#include "engine/transactions.h"

namespace skarnel {

struct BatchTree {
  FirstPass pass;  // the batch's first pass; pass.rankOf is the item-rank map
  FPTree tree;     // one chain per rank of an item that occurs (0..headerTableSize-1)
  // The tree's counting tables when made ahead (withTables); counting makes
  // its own otherwise.
  std::shared_ptr<const TreeTables> tables;
};

// Makes the counting tables of `batchTree`, on the calling thread, so that
// the window's counting of every size reads them instead of making its own.
void withTables(BatchTree& batchTree);

// The counting tables of `batchTree`: its own, else those in `made`, made
// there at the first call.
const TreeTables& tablesOf(const BatchTree& batchTree, std::optional<TreeTables>& made);

// Builds the tree over `batch` from its first pass (taken over; the one the
// batch's miner run made, with that run's N). Every transaction is inserted
// whole, its items in ascending rank; each chain lists its nodes in creation
// order. Ranks are 32-bit and every occurring item's rank has a chain,
// whatever numLarge0 is; the chain of any other rank is empty. Memory follows
// the batch's items, not numItem (beyond what the pass holds). Released with
// the object. REQUIRES: pass is pass1 over `batch`.
BatchTree createFPTree(const TransactionBlock& batch, FirstPass pass);

// Exact number of the batch's transactions that contain each itemset (items
// in any order, distinct, ids below numItem, each itemset of `size` >= 1
// items). Size 1 reads the item's support; an itemset with an item the batch
// lacks counts 0; the others are counted on the chain of their highest-ranked
// item (their least frequent), grouped by it (anchor_counts.h): per group
// the cheaper of testing each itemset on each chain node and looking each
// chain node's path subsets up among the itemsets. `way` pins one of the two
// (for the tests).
std::vector<int32_t> buildTreeSet(const BatchTree& batchTree, std::span<const std::span<const int32_t>> itemsets,
                                  int32_t size, CountingWay way = CountingWay::kCheaper,
                                  const CountSpread& spread = {});

// The ranks of the batch's items, for look-ups of many itemsets: a table by
// id up to the largest occurring id (when that is below kTableIds), else the
// pass's own look-up. Borrows the pass.
class BatchRanks {
 public:
  explicit BatchRanks(const FirstPass& pass);

  // The ranks of `itemset`'s items in the batch, descending, written to
  // `ranks` (as many as the items); false, with `ranks` partly written, when
  // an item does not occur in the batch. What buildTreeSet hands countByAnchor.
  bool ranksOf(std::span<const int32_t> itemset, std::span<int32_t> ranks) const;

 private:
  static constexpr int32_t kTableIds = int32_t{1} << 22;
  int32_t rankOf(int32_t id) const {
    if (table_.empty()) return pass_.rankOfItem(id);
    return static_cast<size_t>(id) < table_.size() ? table_[static_cast<size_t>(id)] : kNoRank;
  }
  const FirstPass& pass_;
  std::vector<int32_t> table_;  // by id: its rank, kNoRank when it does not occur
};

// The direct counting walk: for each chain node, an upward walk
// that marks the itemset's items, then a search of the node's subtree when the
// path lacks one. Slow; kept as the oracle for buildTreeSet.
namespace literal {

// Marks the first position of `itemset` holding `item` and returns 1; returns
// 0 and marks nothing when no position holds it.
int32_t isContainOneItem(int32_t item, std::span<const int32_t> itemset, std::span<int32_t> marks);

// The count one chain node contributes; `marks` holds the anchor's flag on
// entry and the items found on the node's path on return.
int32_t doNode(const FPTree& tree, int32_t node, std::span<const int32_t> itemset, std::span<int32_t> marks);

// The count found below `node` when its own path lacks an item of the itemset.
int32_t exploreChild(const FPTree& tree, int32_t node, std::span<const int32_t> itemset,
                     std::span<const int32_t> marks);

// buildTreeSet by the literal walk, with the literal anchor choice.
std::vector<int32_t> buildTreeSet(const BatchTree& batchTree, std::span<const std::span<const int32_t>> itemsets,
                                  int32_t size);

}  // namespace literal

}  // namespace skarnel
