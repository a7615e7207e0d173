// The top-K miner's entry: one run over a range of transactions held in memory.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/base/output.h"
#include "engine/config.h"
#include "engine/itemset_pool.h"
#include "engine/miner/first_pass.h"
#include "engine/miner/fp_tree.h"
#include "engine/miner/large_lists.h"
#include "engine/miner/thresholds.h"
#include "engine/transactions.h"

namespace skarnel {

// What a miner run's main tree holds: every item of the range (whole: the
// batch tree reads it after the run); only the items pattern growth can use
// (cut, growth_tree.h: those whose support reaches the starting threshold);
// nothing, the growth reading the range's rank bits instead (none,
// rank_bits.h; a range of more than RankBits::kMostRanks ranks, or whose
// main tree is one path, is given the whole tree); or, when the caller drops
// the tree, whichever of the three is likely the cheapest to make
// (growthOnly). The results are the same.
enum class MainTree { whole, cut, none, growthOnly };

struct MinerResult {
  // `sizes` arrays; perSize[s-1] holds the results of size s (its length is
  // the size's result count). Size 1 in rank order; larger sizes in list
  // order (non-increasing count, among equal counts the itemset offered last
  // first), cut after the N-th itemset and its ties. Items of sizes >= 2 are
  // in the miner's order (the item added last first).
  std::vector<EntryArray> perSize;
  // With ResultFloor::listLarger false: the run's result lists, where sizes
  // 2 up to `listedSizes` keep their results (list d's cut, visitCut, in
  // the same order, items in the miner's order), perSize holding size 1
  // alone and an empty array for every larger size.
  LargeItemsetLists lists;
  int32_t listedSizes = 0;
  FirstPass firstPass;  // the run's first pass, for the batch tree
  FPTree tree{0};       // the run's main tree (no header when none was built); with MainTree::whole
                        // buildTree(range, firstPass): the batch tree's
  int32_t N = 0;        // the run's K: min(requestedK, numItem)
};

// What a caller keeps of the results, so that the miner need not make or
// store the rest: size-1 results of support at least `sizeOne` (a floor of 1
// or more also lets the first pass hold only the items that occur, whatever
// numItem is), and, per size index d >= 1 with kd[d] >= 1, the results whose
// count reaches floorOf(the kd[d]-th largest count of the size). The results
// left are the leading part of each size's results, in their order.
// REQUIRES: floorOf non-decreasing, floorOf(v) <= v.
struct ResultFloor {
  int32_t sizeOne = 0;
  // False: the size-1 results of support 0 that a sparse first pass follows
  // (firstPass.zeroItems) are left out of perSize[0]; the caller reads them
  // from the first pass (sizeOneResultCount, forEachSizeOneResult).
  bool listZeros = true;
  std::vector<int32_t> kd;  // by size index (entry 0 unused); empty: no floor
  std::function<int32_t(int32_t)> floorOf;
  // False: the results of sizes 2 and up are not copied into entries but
  // left in the run's lists (MinerResult::lists), which hold them in a few
  // ids each.
  bool listLarger = true;
  // True: the entries of the main tree whose itemsets the floors are sure
  // to drop are grown in any order (growth.h), which keeps the same results
  // but leaves the lists' numLarge() and cutCount() as they fall; false:
  // every entry in the literal order.
  bool anyOrderBelowFloors = true;
};

// Re-reads tokens 1-9 from `source` (its overrides applied, as at
// start-up), sets N = min(requestedK, numItem), mines `range`, empties the
// file named `outFile` and returns the results, those below `floor` left out;
// result.tree holds what `tree` asks.
// Throws RunError: the configuration errors; when source.startup is given,
// checkUnchanged's line for the first re-read token that differs; one line
// naming source.path when its numItem is no longer range.numItem; "Can't
// open data file, <outFile>.\n" (status 1) when outFile cannot be created.
// Every check comes before outFile is touched.
// REQUIRES: requestedK >= 1, range not empty, sizes >= 1.
MinerResult processBOMO(const MinerConfigSource& source, const TransactionBlock& range, int32_t requestedK,
                        int32_t sizes, const ResultFloor& floor = {}, MainTree tree = MainTree::whole);

// What `input` leaves for a run.
struct MinerInput {
  MinerConfig config;        // tokens 1-9 as re-read
  int32_t N = 0;             // min(requestedK, numItem)
  int32_t oldThreshold = 0;  // numTrans: counts at or above it are never offered
};

// Re-reads tokens 1-9 from `source` and fixes the run's K. Throws the
// configuration reader's errors, checkUnchanged's when source.startup is
// given, and a RunError naming the file when its numItem differs from
// `checkedNumItem` (the value the ids were checked with).
MinerInput input(const MinerConfigSource& source, int32_t requestedK, int32_t checkedNumItem);

// A run's state after pattern growth; released with the object (`destroy`).
struct MinerRun {
  int32_t N = 0;
  int32_t oldThreshold = 0;
  int32_t startHeader = 0;  // headerTableSize / 2
  FirstPass firstPass;
  FPTree tree{0};               // the main tree, as `mine` was asked to hold it
  Thresholds thresholds;        // as pattern growth left them
  LargeItemsetLists lists;      // list d for size index d (list 0 unused)
  int32_t growthRuns = 1;       // 2 when the storing budget made the growth run again
  bool grewInAnyOrder = false;  // the growth kept took blocks of entries in any order (growth.h)
  bool anyOrderUndone = false;  // a growth in any order was run again in the literal order
};

// Item ids a result list stores at most at a time (16 MB): beyond, it sheds
// its lowest counts, and when the extraction needed one of them the growth
// is run a second time storing only what the extraction takes.
inline constexpr size_t kStoreBudgetIds = size_t{1} << 22;

// pass1, the main tree (`tree`), initThresholdK and pattern growth over `range`. When a
// list had to shed a count its extraction takes to stay within
// `storeBudgetIds` ids, the growth runs twice (same result, bounded memory).
// With a caller floor and floor.anyOrderBelowFloors, the entries whose
// itemsets the floors drop are grown in any order (growth.h), and the growth
// runs again in the literal order when a floor ends below its list's N-th
// count: the same results, thresholds and kept lists, but the lists'
// numLarge() and cutCount() as that order leaves them.
// REQUIRES: 1 <= N <= numItem, range not empty, range.numItem == numItem.
MinerRun mine(const TransactionBlock& range, int32_t N, int32_t expectedK, int32_t numItem, int32_t oldThreshold,
              size_t storeBudgetIds = kStoreBudgetIds, const ResultFloor& floor = {}, MainTree tree = MainTree::whole);

// The result arrays of `run` for sizes 1..sizes: size 1 the first
// firstPass.numLarge0 ranks, less those of support below `sizeOneFloor`
// (and, unless `listZeros`, those of firstPass.zeroItems);
// size index d from 1 while d < realK and list d is
// not empty, the cut list (a size after an empty one keeps nothing). Creates
// or empties the file `outFile` (none when it is empty); throws RunError("Can't open data file,
// <outFile>.\n", 1) when it cannot.
std::vector<EntryArray> returnBOMOResult(const MinerRun& run, int32_t sizes, const std::string& outFile,
                                         int32_t sizeOneFloor = 0, bool listZeros = true);
// The sizes, from 1, of which returnBOMOResult lists results for `run`
// (every size after them keeps nothing), at most `sizes`.
int32_t resultSizes(const MinerRun& run, int32_t sizes);

// Prints the results of `run` to `out` and writes them to the file `outFile`
// (realK, then per size the whole list length and the cut itemsets with their
// counts). Same failure as returnBOMOResult; a failed write as the output
// layer reports it. Nothing in the program calls it.
void displayResult(const MinerRun& run, const std::string& outFile, Output& out);

}  // namespace skarnel
