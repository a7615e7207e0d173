// Pattern growth over the miner's main tree: offers every itemset of sizes
// 2..realK that passes its size's threshold at the moment it is reached.
//
// For a tree of n header entries: a downward sweep from min(startHeader, n) - 1
// to 0, then an upward sweep from there that stops at the first entry whose
// total is below `threshold`. Per entry: the itemset (entry's item + prefix)
// is offered, the conditional counts of the items above its nodes are taken
// with the threshold of that moment, sorted with the descending placing
// quicksort (its tie order shapes the conditional tree), and the conditional
// tree is mined one level deeper; at the last depth, where only its chain
// totals and whether it is one path are read, it is not built at all
// (path_sink.h); one depth above it, a small tree of few paths is not built
// either: its growth reads the paths as sets. A single-path tree's subsets
// are offered by SinglePathOffers. Recursion depth is at most realK.
//
// The main tree's conditional counts are the counts of rank pairs, which one
// walk of the tree gives for every entry (PairCounts) when its header is
// small; its conditional trees then read each node's leading ancestors from
// path bits. A wider main tree's chains are read from its chain table
// (chain_table.h), conditional trees' from their node links, and both are
// counted by walking up from every node. A dense range's main tree may be
// left unbuilt: its rank bits (rank_bits.h) give the same pair counts and
// conditional trees.
//
// With anyOrderBelowFloors, the downward sweep of the main tree takes each
// run of entries whose totals every list's caller floor drops of now
// (LargeItemsetLists::allDropAtOrBelow) as one block, in any order: none of
// their itemsets is ever kept, and the thresholds, the floors and the
// entries at or above the limit-th counts end the block the same whatever
// order its itemsets are offered in, since one that an order does not enter
// lies below a threshold of that order's moment, hence below the limit-th
// count of the block's end (every order enters all that do not). A block is
// grown from its largest totals down, so that the thresholds rise early and
// prune the rest: its entries in ascending index, their conditional counts
// sorted with any order among ties (ConditionalCounts::sortLeadingAnyTies)
// and every deeper header swept from its largest total to the first that
// can pass nothing. What the block leaves different is the lists'
// numLarge() and their N-th counts, which decide nothing kept as long as
// each caller floor ends at or above its N-th count
// (LargeItemsetLists::floorsCoverCutCounts).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "engine/miner/chain_table.h"
#include "engine/miner/cond_sort.h"
#include "engine/miner/fp_tree.h"
#include "engine/miner/large_lists.h"
#include "engine/miner/pair_counts.h"
#include "engine/miner/path_sink.h"
#include "engine/miner/rank_bits.h"
#include "engine/miner/single_path.h"
#include "engine/miner/thresholds.h"

namespace skarnel {

struct GrowthParams {
  int32_t realK = 1;         // no itemset of more items is offered
  int32_t oldThreshold = 0;  // counts at or above it are never offered (numTrans)
  int32_t startHeader = 0;   // where the downward sweep starts: headerTableSize / 2
  // The entries whose itemsets every list's caller floor drops may be grown
  // in any order (below): for a run whose caller reads no list's numLarge()
  // or cutCount(), and checks floorsCoverCutCounts() after it.
  bool anyOrderBelowFloors = false;
};

// Counting the subsets of m ranks from the columns pays when the entry's
// transactions are at least this many per subset (2^m cells are read).
inline constexpr int32_t kRowsPerSubset = 2;

// A conditional tree one depth above the last, over at most
// PathSink::kBitRanks entries and of at most this many distinct paths, is
// not built: its growth reads the paths as sets (PathSink::kept()).
inline constexpr size_t kMostKeptPaths = 256;

// A conditional tree over at most this many entries takes its paths' new
// ranks in ascending order from bits (a word of 64 ranks at a time) instead
// of sorting them: a path's words span at most kPathWordRanks / 64.
inline constexpr int32_t kPathWordRanks = 4096;

class PatternGrowth {
 public:
  PatternGrowth(const GrowthParams& params, Thresholds& thresholds, LargeItemsetLists& lists);
  PatternGrowth(const PatternGrowth&) = delete;
  PatternGrowth& operator=(const PatternGrowth&) = delete;

  // Mines `tree` (n = its header size; ranks ascending down every path; a
  // chain is empty only where an item of support below the starting threshold
  // was left out, growth_tree.h) below an empty prefix at depth 0.
  void run(const FPTree& tree);
  // The same growth over the main tree of the transactions of `bits`, read
  // from the bits (the same offers in the same order, the same thresholds).
  // REQUIRES: the main tree would not be one path (!bits.onePath()).
  void run(const RankBits& bits);
  // Whether a run grew a block of entries in any order.
  bool grewInAnyOrder() const { return grewInAnyOrder_; }

 private:
  // Sums of counts by set of conditional items (as path bits, never 0), in
  // the order the sets were first added: open addressing over a power-of-two
  // table at most half full, kept for reuse.
  class BitPathSums {
   public:
    // Empty, with room for `sets` sets.
    void clear(size_t sets);
    void add(uint64_t bits, int32_t count);
    size_t size() const { return order_.size(); }
    uint64_t bits(size_t k) const { return cells_[order_[k]].bits; }
    int32_t sum(size_t k) const { return cells_[order_[k]].sum; }

   private:
    struct Cell {
      uint64_t bits = 0;
      int32_t sum = 0;
    };
    std::vector<Cell> cells_;
    std::vector<size_t> order_;  // cells in use, in the order of their first add
  };
  // Where the paths of a conditional tree go (PathSink): into the tree, kept
  // as sets, or into the check of its shape alone (at the last depth).
  enum class PathsTo { tree, kept, shape };
  // Scratch of one recursion depth, kept for the whole run.
  struct Level {
    std::vector<int32_t> ext;              // the itemset offered: newest item first, then the prefix
    ConditionalCounts counts;              // by header index, all 0 between steps; carries header indices
    std::vector<int32_t> newRank;          // header index -> conditional rank, or -1
    std::vector<int32_t> chainRanks;       // ranks above each node of the chain, node after node (and room)
    std::vector<size_t> chainPathEnds;     // where each node's ranks end in chainRanks
    std::vector<int32_t> chainPathCounts;  // each node's count
    std::vector<uint64_t> chainSets;       // the ranks above each kept path holding the entry, as bits
    std::vector<int32_t> pathItems;        // the items of a single-path tree
    std::vector<int32_t> pathRanks;        // the new ranks of one path of a conditional tree
    std::vector<int32_t> pathCounts;
    std::vector<int32_t> pathRunEnds;
    std::vector<uint64_t> pathWords;  // the new ranks of one path as bits, while buildConTree sorts them
    BitPathSums bitPaths;
    PathSink paths;                  // where the paths of the conditional tree go
    std::vector<int32_t> newItems;   // new rank -> item of the conditional tree
    std::vector<int32_t> newTotals;  // new rank -> conditional count, for growLast
    FPTree conTree{0};
  };

  void FPgrowth(const FPTree& tree, int32_t d);
  // The sweeps over a header of n entries at depth d: step(i, total) for
  // each entry reached, totalOf(i) its chain total. Inside an entry grown in
  // any order, from entry 0 to the first whose total can pass nothing.
  template <class TotalOf, class Step>
  void sweepHeader(int32_t n, TotalOf totalOf, Step step, int32_t d);
  // The downward sweep of the main tree from entry s - 1 to 0, its runs of
  // entries that every caller floor drops grown in any order, largest
  // totals first.
  template <class TotalOf, class Step>
  void sweepDownInBlocks(int32_t s, TotalOf totalOf, Step step);
  // Header entry i, whose chain sums to `total`.
  void itemStep(const FPTree& tree, int32_t i, int32_t total, int32_t d);
  // The step of the entry of `item` at depth d: its offer, then, when larger
  // itemsets can still pass, count(level) conditional counts reaching the
  // threshold, build(m, level, to) the paths of their conditional tree,
  // and its growth. At the last depth (d + 1 == realK - 1) the growth reads
  // the counts and the tree's shape alone: build (to: shape) then returns
  // whether the tree is one path, and need not build it. One depth above it,
  // a tree of at most PathSink::kBitRanks entries has its paths kept as sets
  // (to: kept) and, when they are few, is grown from them (growKept).
  template <class Count, class Build>
  void stepWith(int32_t item, int32_t total, int32_t d, Count count, Build build);
  // Number of entries whose conditional count reached `threshold`, after
  // counting the ancestors of every node of chain i (of a tree at depth d);
  // the ancestors' ranks of each node are kept in the level for buildConTree.
  int32_t countConditional(const FPTree& tree, int32_t i, int32_t d, Level& level);
  // The same count over the nodes of chain i forEachNode(visit) gives, in
  // chain order, as visit(parent, count).
  template <class ForEachNode>
  int32_t countAbove(const FPTree& tree, int32_t i, ForEachNode forEachNode, Level& level);
  // The chains of the main tree side by side (taken at the first call), or
  // null for a conditional tree (d > 0).
  const ChainTable* chainsOf(const FPTree& tree, int32_t d);
  // The same count for the main tree, from the pair counts of entry i.
  int32_t countFromPairs(std::span<const int32_t> pairs, Level& level);
  // The pair counts of the main tree (taken at the first call), or null for a
  // conditional tree (d > 0) or a main tree too wide for them.
  const PairCounts* pairsOf(const FPTree& tree, int32_t d);
  // The conditional tree of the paths countConditional kept, over the m
  // entries that reached the threshold (its paths to `to`, tree or kept);
  // over at most 64 entries, the paths of one set of new ranks are summed
  // and passed once.
  void buildConTree(const FPTree& tree, int32_t m, PathsTo to, Level& level);
  // Whether the conditional tree of the paths countConditional kept, over
  // the m entries that reached the threshold, is one path (its items into
  // level.newItems, as startPaths).
  bool chainsMakeOnePath(const FPTree& tree, int32_t m, Level& level);
  // The new ranks of the ranks `above` (those that have one) into
  // level.pathRanks, ascending, through level.pathWords (all 0 before and
  // after, one bit a new rank). REQUIRES: level.pathWords holds a word for
  // every 64 new ranks of the conditional tree.
  void sortedByWords(std::span<const int32_t> above, Level& level);
  // The same paths for entry i of the main tree, from its path bits, into
  // level.paths, to `to`.
  void buildFromPathBits(const FPTree& tree, int32_t i, int32_t m, const PairCounts& pairs, PathsTo to, Level& level);
  // Its paths when the bits hold every conditional item (`wanted`), and when
  // they do not.
  void insertByPathBits(int32_t i, uint64_t wanted, const PairCounts& pairs, Level& level);
  void insertEachPath(const FPTree& tree, int32_t i, uint64_t wanted, const PairCounts& pairs, Level& level);
  // Entry i of the main tree of `bits`, whose total is `total`.
  void bitsStep(const RankBits& bits, int32_t i, int32_t total);
  // The conditional tree of entry i of `bits` over the m entries that
  // reached the threshold, from the transactions holding rank i (its paths
  // to `to`, in level.paths).
  void buildFromRankBits(const RankBits& bits, int32_t i, int32_t m, PathsTo to, Level& level);
  // Its paths: for few ranks against many transactions, summed by subset
  // from the columns; else, when wantedRow_ holds ranks below 64 only,
  // summed by set in a hash table; else transaction by transaction.
  void insertBySubsets(const RankBits& bits, int32_t i, int32_t m, Level& level);
  void insertByFirstWord(const RankBits& bits, int32_t i, Level& level);
  void insertEachRow(const RankBits& bits, int32_t i, Level& level);
  // Passes the sets of level.bitPaths (of header indices below 64) to
  // level.paths as paths of their new ranks.
  void insertBitPathSums(Level& level);
  // Before the paths of a conditional tree over m new ranks: their items
  // into level.newItems, itemOf(r) the item of header index r of the tree
  // read, and level.paths started to `to` (level.conTree for the tree and
  // kept paths). After them, endPaths sets the new ranks of the m
  // companions back to -1.
  template <class ItemOf>
  void startPaths(ItemOf itemOf, int32_t m, PathsTo to, Level& level);
  void endPaths(int32_t m, Level& level);
  // Offers the single path of level.pathItems and level.pathCounts below the
  // prefix of depth d.
  void offerPath(Level& level, int32_t d);
  // The growth at depth d = realK - 1 of a conditional tree of these items
  // (by new rank) and chain totals, one path or not, without the tree: the
  // offers FPgrowth of the tree makes.
  void growLast(std::span<const int32_t> items, std::span<const int32_t> totals, bool onePath, int32_t d);
  // The growth at depth d = realK - 2 of the conditional tree of these items
  // (by new rank), chain totals and paths, without the tree: the offers
  // FPgrowth of the tree makes. REQUIRES: at most PathSink::kBitRanks items.
  void growKept(std::span<const int32_t> items, std::span<const int32_t> totals,
                std::span<const PathSink::KeptPath> paths, int32_t d);
  // Entry i of that tree, whose total is `total`: countKept gives its
  // conditional counts (the ranks above it on each path holding it into
  // level.chainSets), keptMakeOnePath whether its conditional tree over the
  // m entries that reached the threshold is one path.
  void keptStep(std::span<const int32_t> items, std::span<const PathSink::KeptPath> paths, int32_t i, int32_t total,
                int32_t d);
  int32_t countKept(std::span<const PathSink::KeptPath> paths, int32_t i, Level& level);
  bool keptMakeOnePath(std::span<const int32_t> items, int32_t m, Level& level);
  void offer(std::span<const int32_t> itemset, int32_t count, int32_t d);
  Level& level(int32_t d);

  GrowthParams params_;
  Thresholds& thresholds_;
  LargeItemsetLists& lists_;
  std::vector<Level> levels_;
  std::optional<PairCounts> pairs_;   // of the main tree
  std::optional<ChainTable> chains_;  // of the main tree, when it has no pair counts
  std::vector<int32_t> pairRow_;      // one row of the pair counts of a RankBits
  std::vector<uint64_t> wantedRow_;   // the ranks a conditional tree of a RankBits takes, as a row
  std::vector<int32_t> chosenRanks_;  // the ranks subsetCells_ counts the subsets of
  std::vector<int32_t> subsetCells_;
  SinglePathOffers singlePaths_;
  bool anyOrder_ = false;  // growing an entry of a block taken in any order
  bool grewInAnyOrder_ = false;
};

}  // namespace skarnel
