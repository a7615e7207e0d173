// Pattern growth over the miner's main tree: offers every itemset of sizes
// 2..realK that passes its size's threshold at the moment it is reached.
//
// For a tree of n header entries: a downward sweep from min(startHeader, n) - 1
// to 0, then an upward sweep from there that stops at the first entry whose
// total is below `threshold`. Per entry: the itemset (entry's item + prefix)
// is offered, the conditional counts of the items above its nodes are taken
// with the threshold of that moment, sorted with the descending placing
// quicksort (its tie order shapes the conditional tree), and the conditional
// tree is mined one level deeper. A single-path tree is enumerated by
// `combine`. Recursion depth is at most realK.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "engine/miner/cond_sort.h"
#include "engine/miner/fp_tree.h"
#include "engine/miner/large_lists.h"
#include "engine/miner/thresholds.h"

namespace skarnel {

struct GrowthParams {
  int32_t realK = 1;         // no itemset of more items is offered
  int32_t oldThreshold = 0;  // counts at or above it are never offered (numTrans)
  int32_t startHeader = 0;   // where the downward sweep starts: headerTableSize / 2
};

class PatternGrowth {
 public:
  PatternGrowth(const GrowthParams& params, Thresholds& thresholds, LargeItemsetLists& lists);
  PatternGrowth(const PatternGrowth&) = delete;
  PatternGrowth& operator=(const PatternGrowth&) = delete;

  // Mines `tree` (n = its header size; a chain is empty only where an item of
  // support below the starting threshold was left out, growth_tree.h) below an empty
  // prefix at depth 0.
  void run(const FPTree& tree);

 private:
  // Scratch of one recursion depth, kept for the whole run.
  struct Level {
    std::vector<int32_t> ext;              // the itemset offered: newest item first, then the prefix
    ConditionalCounts counts;              // by header index, all 0 between steps; carries header indices
    std::vector<int32_t> newRank;          // header index -> conditional rank, or -1
    std::vector<int32_t> chainRanks;       // ranks above each node of the chain, node after node
    std::vector<size_t> chainPathEnds;     // where each node's ranks end in chainRanks
    std::vector<int32_t> chainPathCounts;  // each node's count
    std::vector<int32_t> pathItems;        // one path of a conditional tree, or the single path
    std::vector<int32_t> pathRanks;
    std::vector<int32_t> pathCounts;
    std::vector<int32_t> pathRunEnds;
    FPTree conTree{0};
  };

  void FPgrowth(const FPTree& tree, int32_t d);
  // Header entry i, whose chain sums to `total`.
  void itemStep(const FPTree& tree, int32_t i, int32_t total, int32_t d);
  // Number of entries whose conditional count reached `threshold`, after
  // counting the ancestors of every node of chain i; the ancestors' ranks
  // of each node are kept in the level for buildConTree.
  int32_t countConditional(const FPTree& tree, int32_t i, Level& level);
  // The conditional tree of the paths countConditional kept, over the m
  // entries that reached the threshold.
  void buildConTree(const FPTree& tree, int32_t m, Level& level);
  // A single path from the root down: its items, their counts (never
  // rising) and, by position, the end of the run of equal counts holding it.
  struct Path {
    std::span<const int32_t> items;
    std::span<const int32_t> counts;
    std::span<const int32_t> runEnds;
  };
  void combine(const Path& path, int32_t start, int32_t d);
  void offer(std::span<const int32_t> itemset, int32_t count, int32_t d);
  // Offers newest[k] + the prefix of depth d, for each k in order, all of `count`.
  void offerRun(std::span<const int32_t> newest, int32_t count, int32_t d);
  Level& level(int32_t d);

  GrowthParams params_;
  Thresholds& thresholds_;
  LargeItemsetLists& lists_;
  std::vector<Level> levels_;
};

}  // namespace skarnel
