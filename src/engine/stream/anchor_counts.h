// Exact counts of many itemsets of one size in a batch tree, grouped by their
// anchor (the itemset's highest-ranked item, its least frequent): per anchor
// the cheaper of two equivalent ways.
//   walk:      per itemset, each node of the anchor's chain is tested against
//              the itemset's other ranks on its way up (cost: itemsets x the
//              chain's ancestor steps);
//   mark:      per node of the anchor's chain, its path's ranks are marked
//              once, up to the lowest rank the group needs, and every
//              itemset's other ranks looked up in the marks: for pairs the
//              node's count is added at each rank and an itemset reads one
//              sum; a mask of bits when the group needs at most 64 ranks
//              (cost: the chain's paths plus itemsets x chain nodes x the
//              steps of one test);
//   enumerate: per node of the anchor's chain, every choice of size - 1 ranks
//              on its path is looked up among the itemsets (cost: the chain's
//              path subsets, whatever the number of itemsets);
//   paths:     the tree's distinct transactions (the nodes where transactions
//              end) are listed per rank, with a bit per transaction for the
//              ranks that many hold; per itemset, the transactions of its
//              rarest rank are tested for the other ranks (cost: itemsets x
//              that rank's transactions x size, each test a bit or a short
//              search, with nothing walked).
// Every way adds each of the batch's transactions that holds the itemset once
// (a node its count exactly when its path holds the itemset, a distinct
// transaction its number of copies), so the counts are the same; choosing the cheaper bounds the work per batch
// by the batch's own paths as the store grows.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "engine/base/worker_pool.h"
#include "engine/miner/chain_table.h"
#include "engine/miner/fp_tree.h"

namespace skarnel {

enum class CountingWay {
  kCheaper,    // per anchor, the way of the smaller estimated cost
  kWalk,       // always walk (the tests' way to pin each)
  kMark,       // always mark
  kEnumerate,  // always enumerate
  kPaths,      // always test the transactions of the rarest rank
};

// How the anchor groups may be spread over threads: in parts of consecutive
// anchors, each of at least `partCost` estimated steps (the last may be
// less), at most a few per thread. The counts do not depend on it.
struct CountSpread {
  WorkerPool* helpers = nullptr;  // null: every group on the calling thread
  double partCost = 2e4;          // about a fifth of a millisecond
};

class PathTable;
class ChainSums;

// What counting reads of a tree whatever the itemsets: the number of
// ancestors of each node, the tree's distinct transactions per rank, its
// chains laid side by side (each node's parent and count) and, per chain,
// the sums its ways' costs are made of (so that choosing a way walks no
// chain). Made
// once per tree, it serves every size and every part of its counting, read
// by any number of threads at once; it holds copies, so the tree may move.
class TreeTables {
 public:
  explicit TreeTables(const FPTree& tree);
  ~TreeTables();
  TreeTables(TreeTables&&) noexcept;
  TreeTables& operator=(TreeTables&&) noexcept;

  const std::vector<int32_t>& depth() const { return depth_; }
  const PathTable& paths() const { return *paths_; }
  const ChainSums& chains() const { return *chains_; }
  const ChainTable& chainTable() const { return chainTable_; }

 private:
  std::vector<int32_t> depth_;
  std::unique_ptr<const PathTable> paths_;
  std::unique_ptr<const ChainSums> chains_;
  ChainTable chainTable_;
};

// Counts in `tree` of the itemsets given by their ranks: itemset q holds
// ranks[q * size .. q * size + size - 1], strictly descending (the anchor
// first), every rank below tree.headerSize(). Returns one count per itemset.
// A failure (exhausted memory) is thrown once every part has stopped.
// REQUIRES: size >= 2; `tables` made from `tree`.
std::vector<int32_t> countByAnchor(const FPTree& tree, const TreeTables& tables, std::span<const int32_t> ranks,
                                   int32_t size, CountingWay way = CountingWay::kCheaper,
                                   const CountSpread& spread = {});
// The same, the tables made for this call.
std::vector<int32_t> countByAnchor(const FPTree& tree, std::span<const int32_t> ranks, int32_t size,
                                   CountingWay way = CountingWay::kCheaper, const CountSpread& spread = {});

}  // namespace skarnel
