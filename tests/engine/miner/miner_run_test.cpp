// Miner runs: a six-transaction example, the entry and extraction, and random
// ranges against brute-force supports and against the miner written out step
// by step.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <numeric>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/base/errors.h"
#include "engine/miner/bomo.h"
#include "engine/miner/pair_counts.h"
#include "support/config_text.h"
#include "support/files.h"
#include "support/miner_test_support.h"
#include "support/transaction_data.h"

namespace skarnel {
namespace {

using e2e::readFile;
using e2e::TempDir;
using miner_test::Ints;
using miner_test::LiteralMiner;
using miner_test::Transactions;
using testing::bruteForceCount;
using testing::dataText;
using testing::makeBlock;

const Transactions kExample = {{0, 1, 2}, {0, 1}, {1, 2, 3}, {0, 1, 2, 3}, {1, 3}, {2, 4}};

// A file's path in `dir`.
std::string pathIn(const TempDir& dir, const std::string& name) { return (dir / name).string(); }

// config.txt in `dir`: tokens 1-9 (and six more) naming data.txt, tree.txt
// and out.txt there; returns its path.
std::string writeConfig(const TempDir& dir, int32_t N, int32_t expectedK, int32_t numItem, int32_t numTrans) {
  dir.write("config.txt",
            e2e::configText({std::to_string(N), std::to_string(expectedK), "0.1", std::to_string(numItem),
                             std::to_string(numTrans), "0.5", pathIn(dir, "data.txt"), pathIn(dir, "tree.txt"),
                             pathIn(dir, "out.txt"), "0", "10", "6", "0.1", "6", "1"}));
  return pathIn(dir, "config.txt");
}

// "items count" per node of list d, in list order (the whole list while it
// holds at most N nodes).
std::vector<std::string> listText(const MinerRun& run, int32_t d) {
  std::vector<std::string> out;
  for (const LargeItemsetNode& node : run.lists.list(d).cut()) {
    std::string s;
    for (int32_t id : node.items) s += std::to_string(id) + " ";
    out.push_back(s + std::to_string(node.count));
  }
  return out;
}

std::vector<std::string> entriesText(const EntryArray& entries) {
  std::vector<std::string> out;
  for (const ItemsetEntry& e : entries) {
    std::string s;
    for (int32_t id : e.items) s += std::to_string(id) + " ";
    out.push_back(s + std::to_string(e.count));
  }
  return out;
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::string line;
  std::istringstream in(text);
  while (std::getline(in, line)) out.push_back(line);
  return out;
}

using Lines = std::vector<std::string>;

// Node by node and chain by chain, `a` is `b`.
void expectSameTree(const FPTree& a, const FPTree& b, const std::string& where) {
  ASSERT_EQ(a.nodeCount(), b.nodeCount()) << where;
  ASSERT_EQ(a.headerSize(), b.headerSize()) << where;
  for (int32_t x = 0; x < a.nodeCount(); ++x) {
    const FPNode& n = a.node(x);
    const FPNode& m = b.node(x);
    EXPECT_TRUE(n.item == m.item && n.count == m.count && n.leafCount == m.leafCount && n.children == m.children &&
                n.nextSibling == m.nextSibling && n.nodeLink == m.nodeLink && a.up(x).parent == b.up(x).parent &&
                a.up(x).rank == b.up(x).rank)
        << where << ", node " << x;
  }
  for (int32_t r = 0; r < a.headerSize(); ++r)
    EXPECT_TRUE(a.chain(r) == b.chain(r) && a.chainTotal(r) == b.chainTotal(r)) << where << ", chain " << r;
}

TEST(MinerRun, SixTransactionsTraversal) {
  const MinerRun run = mine(makeBlock(5, kExample), 2, 3, 5, 6);
  EXPECT_EQ(run.startHeader, 2);
  EXPECT_EQ(listText(run, 1), (Lines{"1 3 3", "1 0 3", "1 2 3"}));
  EXPECT_EQ(listText(run, 2), (Lines{"2 1 3 2", "2 1 0 2"}));
  EXPECT_EQ(run.thresholds.thresholdK, (Ints{0, 3, 2, 0}));
  EXPECT_EQ(run.thresholds.threshold, 2);
}

TEST(MinerRun, SixTransactionsThroughTheEntry) {
  TempDir dir;
  dir.write("data.txt", dataText(kExample));
  dir.write("out.txt", "left over\n");
  const std::string config = writeConfig(dir, 7, 3, 5, 6);
  const TransactionBlock range = readRange(pathIn(dir, "data.txt"), 5, 0, 6, "no data\n", 1);

  const MinerResult r = processBOMO(config, range, 2, 3);
  ASSERT_EQ(r.perSize.size(), 3u);
  EXPECT_EQ(entriesText(r.perSize[0]), (Lines{"1 5", "2 4"}));
  EXPECT_EQ(entriesText(r.perSize[1]), (Lines{"1 3 3", "1 0 3", "1 2 3"}));
  EXPECT_EQ(entriesText(r.perSize[2]), (Lines{"2 1 3 2", "2 1 0 2"}));
  for (size_t s = 0; s < 3; ++s)
    for (const ItemsetEntry& e : r.perSize[s]) {
      EXPECT_EQ(e.size, static_cast<int32_t>(s) + 1);
      EXPECT_EQ(e.mark, 1);
    }
  EXPECT_EQ(r.N, 2);
  EXPECT_EQ(r.firstPass.largeItem1, (Ints{1, 2, 0, 3, 4}));
  expectSameTree(r.tree, buildTree(range, r.firstPass), "the main tree handed out");  // the batch tree's
  EXPECT_EQ(readFile(pathIn(dir, "out.txt")), "");                                    // created empty
}

TEST(MinerRun, SixTransactionsDisplay) {
  TempDir dir;
  const MinerRun run = mine(makeBlock(5, kExample), 2, 3, 5, 6);
  BufferOutput out;
  displayResult(run, pathIn(dir, "out.txt"), out);
  const std::string printed = out.text();
  EXPECT_EQ(printed,
            "\nLarge 1-itemsets[support]:\n1 [5]\n2 [4]\n\n"
            "\nLarge 2-itemsets[support]:\n1 3 [3]\n1 0 [3]\n1 2 [3]\n\n"
            "\nLarge 3-itemsets[support]:\n2 1 3 [2]\n2 1 0 [2]\n\n");
  EXPECT_EQ(lines(printed).size(), 16u);
  const std::string file = readFile(pathIn(dir, "out.txt"));
  EXPECT_EQ(file, "3\n\n2\n1   5\n2   4\n\n3\n1 3   3\n1 0   3\n1 2   3\n\n2\n2 1 3   2\n2 1 0   2\n\n");
  EXPECT_EQ(lines(file).size(), 15u);
}

TEST(MinerRun, EntryFailures) {
  TempDir dir;
  dir.write("data.txt", dataText(kExample));
  const TransactionBlock range = readRange(pathIn(dir, "data.txt"), 5, 0, 6, "no data\n", 1);
  const std::string changed = writeConfig(dir, 2, 3, 6, 6);  // numItem 6 now
  try {
    processBOMO(changed, range, 2, 3);
    FAIL() << "no error";
  } catch (const RunError& e) {
    EXPECT_EQ(e.message(), changed + ": numItem is now 6, but the transactions were checked against 5\n");
    EXPECT_EQ(e.status(), 1);
  }
  const std::string badOut = pathIn(dir, "no-such-folder/out.txt");
  dir.write("config.txt", "2 3 0.1 5 6 0.5\n" + pathIn(dir, "data.txt") + " t " + badOut + "\n");
  try {
    processBOMO(pathIn(dir, "config.txt"), range, 2, 3);
    FAIL() << "no error";
  } catch (const RunError& e) {
    EXPECT_EQ(e.message(), "Can't open data file, " + badOut + ".\n");
    EXPECT_EQ(e.status(), 1);
  }
  try {
    processBOMO(pathIn(dir, "missing.txt"), range, 2, 3);
    FAIL() << "no error";
  } catch (const RunError& e) {
    EXPECT_EQ(e.message(), "Can't open config. file, " + pathIn(dir, "missing.txt") + ".\n");
  }
}

TEST(MinerRun, InputCapsK) {
  TempDir dir;
  const std::string config = writeConfig(dir, 1, 3, 5, 9);
  struct Row {
    int32_t requestedK, N;
  } rows[] = {{1, 1}, {4, 4}, {5, 5}, {6, 5}, {15000, 5}};
  for (const Row& r : rows) {
    const MinerInput in = input(config, r.requestedK, 5);
    EXPECT_EQ(in.N, r.N) << r.requestedK;
    EXPECT_EQ(in.oldThreshold, 9);
    EXPECT_EQ(in.config.expectedK, 3);
  }
}

// numItem 3, expectedK 2, requestedK 3, range {0,1,2} {0,1,2} {0,2}: the
// limit of size 2 is 1, so [0, 2] with 3 raises the threshold to 3 and the
// pairs {0, 1}, {1, 2} with 2 are never entered.
TEST(MinerRun, LimitOneStopsTheOtherPairs) {
  const MinerRun run = mine(makeBlock(3, {{0, 1, 2}, {0, 1, 2}, {0, 2}}), 3, 2, 3, 100);
  EXPECT_EQ(run.firstPass.realK, 2);
  EXPECT_EQ(run.firstPass.limit[1], 1);
  EXPECT_EQ(listText(run, 1), (Lines{"0 2 3"}));
  EXPECT_EQ(run.thresholds.thresholdK[1], 3);
}

// A single-path tree goes to the subset enumeration at depth 0: for the path
// x, y, z the offers come as y+x, z+y+x, z+x, z+y, so with equal counts the
// size-2 list reads them backwards. Items 0, 1, 2 all have support 3 and the
// ranking puts them as 2, 0, 1 (x = 2, y = 0, z = 1).
TEST(MinerRun, SinglePathSubsetsInEnumerationOrder) {
  const MinerRun run = mine(makeBlock(3, {{0, 1, 2}, {2, 1, 0}, {1, 0, 2}}), 3, 3, 3, 10);
  ASSERT_TRUE(run.tree.singlePath());
  EXPECT_EQ(run.firstPass.largeItem1, (Ints{2, 0, 1}));
  EXPECT_EQ(listText(run, 1), (Lines{"1 0 3", "1 2 3", "0 2 3"}));
  EXPECT_EQ(listText(run, 2), (Lines{"1 0 2 3"}));
}

// An itemset in every transaction of a range of all numTrans transactions
// has count oldThreshold and is never offered.
TEST(MinerRun, CountEqualToNumTransIsNeverOffered) {
  const Transactions ts = {{0, 1, 2}, {0, 1, 2}, {0, 1, 2}, {0, 1}};
  const MinerRun run = mine(makeBlock(3, ts), 3, 3, 3, 4);
  // {0, 1} has 4; {0, 2}, {1, 2}, {0, 1, 2} have 3.
  for (int32_t d = 1; d < 3; ++d)
    for (const LargeItemsetNode& node : run.lists.list(d).cut()) EXPECT_LT(node.count, 4);
  EXPECT_EQ(run.lists.numLarge(1), 2);
  EXPECT_EQ(run.lists.numLarge(2), 1);
  const MinerRun wider = mine(makeBlock(3, ts), 3, 3, 3, 5);  // numTrans 5: offered
  EXPECT_EQ(wider.lists.numLarge(1), 3);
}

// A run whose lists are filled by hand, for the extraction's edge cases.
MinerRun handRun(int32_t N, int32_t realK, const std::vector<Ints>& countsPerSize) {
  MinerRun run;
  run.N = N;
  run.firstPass.realK = realK;
  run.firstPass.largeItem1 = {4, 3, 2, 1, 0};
  run.firstPass.support1 = {9, 9, 0, 0, 0};
  run.firstPass.numLarge0 = 5;
  Ints limit(static_cast<size_t>(realK), 1000);
  run.lists = LargeItemsetLists(realK, limit, N);
  run.thresholds.thresholdK.assign(static_cast<size_t>(realK) + 1, 1);
  for (size_t d = 0; d < countsPerSize.size(); ++d) {
    int32_t next = 0;
    for (int32_t c : countsPerSize[d]) {
      Ints items(d + 2);
      for (int32_t& id : items) id = next++;
      run.lists.addToLargeList(items, c, static_cast<int32_t>(d) + 1, run.thresholds);
    }
  }
  return run;
}

Ints countsOf(const EntryArray& entries) {
  Ints out;
  for (const ItemsetEntry& e : entries) out.push_back(e.count);
  return out;
}

TEST(MinerRun, ExtractionCut) {
  struct Row {
    const char* name;
    int32_t N;
    Ints offered;
    Ints kept;
  } rows[] = {
      {"exactly N nodes: whole", 4, {3, 5, 4, 4}, {5, 4, 4, 3}},
      {"node N+1 lower: cut after N", 3, {3, 5, 4, 2}, {5, 4, 3}},
      {"ties with node N kept", 2, {4, 5, 4, 4, 1}, {5, 4, 4, 4}},
      {"N = 1 with ties", 1, {2, 2, 2}, {2, 2, 2}},
      {"shorter than N", 9, {1, 7}, {7, 1}},
  };
  TempDir dir;
  for (const Row& r : rows) {
    const MinerRun run = handRun(r.N, 2, {r.offered});
    const auto result = returnBOMOResult(run, 2, pathIn(dir, "out.txt"));
    EXPECT_EQ(countsOf(result[1]), r.kept) << r.name;
  }
}

TEST(MinerRun, ExtractionSizes) {
  TempDir dir;
  const std::string out = pathIn(dir, "out.txt");
  {  // an empty size 2 leaves size 3 empty as well
    const auto result = returnBOMOResult(handRun(5, 3, {{}, {4, 4}}), 4, out);
    ASSERT_EQ(result.size(), 4u);
    EXPECT_EQ(result[0].size(), 5u);  // zero supports included
    EXPECT_EQ(countsOf(result[0]), (Ints{9, 9, 0, 0, 0}));
    EXPECT_TRUE(result[1].empty());
    EXPECT_TRUE(result[2].empty());
    EXPECT_TRUE(result[3].empty());
  }
  {  // sizes above realK stay empty; sizes below `sizes` only
    const auto result = returnBOMOResult(handRun(5, 3, {{3}, {2}}), 5, out);
    EXPECT_EQ(countsOf(result[1]), (Ints{3}));
    EXPECT_EQ(countsOf(result[2]), (Ints{2}));
    EXPECT_TRUE(result[3].empty());
    EXPECT_TRUE(result[4].empty());
    const auto fewer = returnBOMOResult(handRun(5, 3, {{3}, {2}}), 2, out);
    ASSERT_EQ(fewer.size(), 2u);
    EXPECT_EQ(countsOf(fewer[1]), (Ints{3}));
  }
  {  // items of a record in stored order
    const auto result = returnBOMOResult(handRun(5, 2, {{6}}), 2, out);
    EXPECT_EQ(result[1][0].items, (Ints{0, 1}));
    EXPECT_EQ(result[0][0].items, (Ints{4}));
  }
}

// ---- Random ranges.

struct RandomRange {
  Transactions ts;
  int32_t numItem, N, expectedK, longestBefore, oldThreshold;
};

RandomRange randomRange(std::mt19937& rng, int32_t maxItems, int32_t maxTrans, int32_t maxLength) {
  RandomRange r;
  r.numItem = 1 + static_cast<int32_t>(rng() % maxItems);
  r.ts = miner_test::randomTransactions(rng, r.numItem, 1 + static_cast<int32_t>(rng() % maxTrans), maxLength);
  r.N = 1 + static_cast<int32_t>(rng() % (r.numItem + 2));
  r.N = std::min(r.N, r.numItem);
  r.expectedK = static_cast<int32_t>(rng() % 7) - 1;  // -1..5
  r.longestBefore = rng() % 4 == 0 ? static_cast<int32_t>(rng() % (r.numItem + 1)) : 0;
  r.oldThreshold = static_cast<int32_t>(r.ts.size()) + static_cast<int32_t>(rng() % 2);
  return r;
}

// The fast miner leaves exactly the literal miner's results on `r`, with a
// storing budget of `budgetIds` ids per list (small budgets force the second
// growth). Returns the number of growth runs.
int32_t expectSameAsLiteral(const RandomRange& r, size_t budgetIds, const std::string& where) {
  const TransactionBlock block = makeBlock(r.numItem, r.ts, r.longestBefore);
  const MinerRun run = mine(block, r.N, r.expectedK, r.numItem, r.oldThreshold, budgetIds);
  const LiteralMiner literal(block, r.N, r.expectedK, r.numItem, r.oldThreshold);
  miner_test::expectSameAsLiteral(run, literal, r.N, where);
  expectSameTree(run.tree, buildTree(block, run.firstPass), where + ": the main tree after growth");
  const MinerRun cut = mine(block, r.N, r.expectedK, r.numItem, r.oldThreshold, budgetIds, {}, MainTree::cut);
  miner_test::expectSameAsLiteral(cut, literal, r.N, where + ", the cut tree");
  const MinerRun bits = mine(block, r.N, r.expectedK, r.numItem, r.oldThreshold, budgetIds, {}, MainTree::none);
  miner_test::expectSameAsLiteral(bits, literal, r.N, where + ", the rank bits");
  EXPECT_EQ(bits.growthRuns, run.growthRuns) << where << ", the rank bits";
  return run.growthRuns;
}

TEST(MinerRun, SmallRandomRangesMatchTheLiteralMiner) {
  std::mt19937 rng(1234);
  int replays = 0;
  for (int round = 0; round < 1500; ++round) {
    const RandomRange r = randomRange(rng, 10, 25, 7);
    EXPECT_EQ(expectSameAsLiteral(r, kStoreBudgetIds, "round " + std::to_string(round)), 1);
    replays += expectSameAsLiteral(r, 6, "round " + std::to_string(round) + ", budget 6") - 1;
  }
  EXPECT_GT(replays, 100);  // the second growth was exercised
}

// Wider ranges: many items, so the conditional counts hold long runs of zeros.
TEST(MinerRun, WiderRandomRangesMatchTheLiteralMiner) {
  std::mt19937 rng(777);
  int replays = 0;
  for (int round = 0; round < 60; ++round) {
    const RandomRange r = randomRange(rng, 80, 200, 12);
    expectSameAsLiteral(r, kStoreBudgetIds, "round " + std::to_string(round));
    replays += expectSameAsLiteral(r, 40, "round " + std::to_string(round) + ", budget 40") - 1;
  }
  EXPECT_GT(replays, 10);
}

// Ids spread over more items than a pass keeps tables for by id (past the
// fixed limit, or many more than the range's occurrences): the pass keeps
// them for the occurring items only, and the miner still gives the literal
// miner's results (whose pass keeps them by id).
TEST(MinerRun, RangesOverAHugeItemUniverseMatchTheLiteralMiner) {
  std::mt19937 rng(2718);
  for (int round = 0; round < 36; ++round) {
    const int32_t universes[] = {kMinDenseFirstPassItems + 1, 1000000, kDenseFirstPassItems + 1};
    const int32_t universe = universes[round % 3];
    RandomRange r = randomRange(rng, 30, 120, 9);
    std::vector<int32_t> spread;
    while (static_cast<int32_t>(spread.size()) < r.numItem) {
      const auto id = static_cast<int32_t>(rng() % universe);
      if (std::find(spread.begin(), spread.end(), id) == spread.end()) spread.push_back(id);
    }
    for (Ints& t : r.ts)
      for (int32_t& id : t) id = spread[id];
    r.numItem = universe;
    const std::string where = "round " + std::to_string(round) + ", " + std::to_string(universe) + " items";
    expectSameAsLiteral(r, kStoreBudgetIds, where);
    expectSameAsLiteral(r, 30, where + ", budget 30");
  }
}

// Sparse ranges over more occurring items than the pair counts take (as in
// retail or kosarak): the main tree's chains are read from its chain table.
// A few items are frequent, most are rare, so the sweeps go deep.
TEST(MinerRun, SparseRangesWiderThanThePairCountsMatchTheLiteralMiner) {
  std::mt19937 rng(1024);
  for (int round = 0; round < 8; ++round) {
    RandomRange r = randomRange(rng, 1, 1, 1);
    r.numItem = PairCounts::kMostItems + 100 + static_cast<int32_t>(rng() % 1500);
    r.ts.clear();
    std::set<int32_t> occurring;
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    while (static_cast<int32_t>(occurring.size()) <= PairCounts::kMostItems || r.ts.size() < 1500) {
      std::set<int32_t> t;
      const auto length = 1 + rng() % 12;
      while (t.size() < length) t.insert(static_cast<int32_t>(r.numItem * std::pow(unit(rng), 3.0)));
      Ints items(t.begin(), t.end());
      std::shuffle(items.begin(), items.end(), rng);
      occurring.insert(t.begin(), t.end());
      r.ts.push_back(items);
    }
    r.N = 1 + static_cast<int32_t>(rng() % 60);
    r.expectedK = 2 + static_cast<int32_t>(rng() % 3);
    r.oldThreshold = static_cast<int32_t>(r.ts.size()) + static_cast<int32_t>(rng() % 2);
    const std::string where = "round " + std::to_string(round) + ", " + std::to_string(occurring.size()) + " items";
    expectSameAsLiteral(r, kStoreBudgetIds, where);
    expectSameAsLiteral(r, 40, where + ", budget 40");
  }
}

// Long transactions: deep single paths and wide conditional trees.
TEST(MinerRun, LongTransactionsMatchTheLiteralMiner) {
  std::mt19937 rng(4711);
  for (int round = 0; round < 40; ++round) {
    RandomRange r = randomRange(rng, 45, 60, 40);
    r.expectedK = 2 + static_cast<int32_t>(rng() % 4);
    const std::string where = "round " + std::to_string(round);
    expectSameAsLiteral(r, kStoreBudgetIds, where);
    expectSameAsLiteral(r, 50, where + ", budget 50");
  }
}

// Dense ranges (most items in most transactions, as in accidents or chess):
// deep main trees whose conditional counts come from the pair counts, wider
// and narrower than the ranks a node's path bits hold, with thresholds that
// start low (large N) or climb at once (small N).
TEST(MinerRun, DenseRandomRangesMatchTheLiteralMiner) {
  std::mt19937 rng(31337);
  for (int round = 0; round < 24; ++round) {
    RandomRange r = randomRange(rng, 1, 1, 1);
    r.numItem = 20 + static_cast<int32_t>(rng() % 130);
    std::vector<double> presence;
    for (int32_t id = 0; id < r.numItem; ++id) presence.push_back(std::uniform_real_distribution(0.3, 0.97)(rng));
    r.ts.clear();
    const auto count = 20 + rng() % 140;
    while (r.ts.size() < count) {
      Ints t;
      for (int32_t id = 0; id < r.numItem; ++id)
        if (std::bernoulli_distribution(presence[static_cast<size_t>(id)])(rng)) t.push_back(id);
      std::shuffle(t.begin(), t.end(), rng);
      if (!t.empty()) r.ts.push_back(t);
    }
    r.N = round % 3 == 0 ? r.numItem : 1 + static_cast<int32_t>(rng() % 40);
    r.N = std::min(r.N, r.numItem);
    r.expectedK = 2 + static_cast<int32_t>(rng() % 3);
    r.oldThreshold = static_cast<int32_t>(r.ts.size()) + static_cast<int32_t>(rng() % 2);
    const std::string where = "round " + std::to_string(round) + ", " + std::to_string(r.numItem) + " items";
    expectSameAsLiteral(r, kStoreBudgetIds, where);
    expectSameAsLiteral(r, 60, where + ", budget 60");
  }
}

// Prefixes of one long transaction, each repeated: a main tree that is one
// path (or, with a few other transactions beside, conditional trees that
// are) whose counts fall in long runs of equal counts.
TEST(MinerRun, PathsWithRunsOfEqualCountsMatchTheLiteralMiner) {
  std::mt19937 rng(8086);
  for (int round = 0; round < 30; ++round) {
    RandomRange r = randomRange(rng, 40, 1, 1);
    r.numItem = std::max(r.numItem, 24);
    r.ts.clear();
    Ints path(static_cast<size_t>(r.numItem));
    std::iota(path.begin(), path.end(), 0);
    std::shuffle(path.begin(), path.end(), rng);
    path.resize(12 + rng() % 11);
    for (int step = 0; step < 5; ++step) {
      const auto length = 1 + rng() % path.size();
      const auto copies = 1 + rng() % 4;
      for (size_t c = 0; c < copies; ++c) r.ts.emplace_back(path.begin(), path.begin() + static_cast<long>(length));
    }
    if (round % 2 == 1)
      for (const Ints& t : miner_test::randomTransactions(rng, r.numItem, 4, 5)) r.ts.push_back(t);
    std::shuffle(r.ts.begin(), r.ts.end(), rng);
    r.expectedK = 2 + static_cast<int32_t>(rng() % 3);
    r.oldThreshold = static_cast<int32_t>(r.ts.size()) + static_cast<int32_t>(rng() % 2);
    const std::string where = "round " + std::to_string(round);
    expectSameAsLiteral(r, kStoreBudgetIds, where);
    expectSameAsLiteral(r, 40, where + ", budget 40");
  }
}

// Prefixes of one transaction of more items than a word of bits holds, with
// other transactions beside, and N large enough for the thresholds to stay
// low: conditional trees of over 64 entries, one path or branching, at the
// last depth and above it.
TEST(MinerRun, ConditionalTreesWiderThanAWordMatchTheLiteralMiner) {
  std::mt19937 rng(6502);
  for (int round = 0; round < 12; ++round) {
    RandomRange r = randomRange(rng, 1, 1, 1);
    r.numItem = 8000;  // declared; 100 occur
    r.ts.clear();
    Ints path(100);
    std::iota(path.begin(), path.end(), 0);
    std::shuffle(path.begin(), path.end(), rng);
    path.resize(70 + rng() % 20);
    for (int step = 0; step < 8; ++step) {
      const auto length = path.size() - (step % 3 == 0 ? rng() % 12 : 0);
      for (size_t c = 0; c < 1 + rng() % 3; ++c)
        r.ts.emplace_back(path.begin(), path.begin() + static_cast<long>(length));
    }
    // Short ones branch the main tree and leave the deep entries' conditional
    // trees one path; long ones branch those too.
    const int32_t noiseLength = round % 3 == 0 ? 80 : 3;
    for (const Ints& t : miner_test::randomTransactions(rng, 100, 4, noiseLength)) r.ts.push_back(t);
    std::shuffle(r.ts.begin(), r.ts.end(), rng);
    r.N = 2000 + static_cast<int32_t>(rng() % 6000);
    r.expectedK = round % 4 == 3 ? 4 : 2 + static_cast<int32_t>(rng() % 2);
    r.oldThreshold = static_cast<int32_t>(r.ts.size()) + static_cast<int32_t>(rng() % 2);
    const std::string where = "round " + std::to_string(round);
    expectSameAsLiteral(r, kStoreBudgetIds, where);
  }
}

// Random ranges, long transactions among them, with the caller floors (and
// with a budget small enough to make the growth run twice): the leading
// results exactly, the leading counts' bound was above 0 often, and the
// growth took entries in any order often.
TEST(MinerRun, CallerFloorsKeepTheLeadingResultsOfRandomRanges) {
  std::mt19937 rng(6502);
  miner_test::FlooredRuns runs;
  for (int round = 0; round < 300; ++round) {
    const bool longOnes = round % 3 == 0;
    RandomRange r = longOnes ? randomRange(rng, 40, 80, 30) : randomRange(rng, 12, 40, 8);
    if (longOnes) r.expectedK = 2 + static_cast<int32_t>(rng() % 4);
    const TransactionBlock block = makeBlock(r.numItem, r.ts, r.longestBefore);
    const LiteralMiner literal(block, r.N, r.expectedK, r.numItem, r.oldThreshold);
    const auto kd = static_cast<int32_t>(1 + rng() % 6);
    const auto& [name, floorOf] = miner_test::callerFloors()[static_cast<size_t>(round) % 3];
    const std::string where = "round " + std::to_string(round) + ", kd " + std::to_string(kd) + ", " + name;
    runs += miner_test::expectFloorKeepsTheLeadingResults(block, literal, r.N, r.expectedK, r.numItem, r.oldThreshold,
                                                          kd, floorOf, where);
    runs += miner_test::expectFloorKeepsTheLeadingResults(block, literal, r.N, r.expectedK, r.numItem, r.oldThreshold,
                                                          kd, floorOf, where + ", budget 8", 8);
  }
  EXPECT_GT(runs.bounded, 200);
  EXPECT_GT(runs.anyOrder, 20);
}

// The results of random ranges against brute-force supports.
TEST(MinerRun, RandomResultsHoldTheirSupports) {
  std::mt19937 rng(31337);
  TempDir dir;
  for (int round = 0; round < 600; ++round) {
    const RandomRange r = randomRange(rng, 12, 30, 8);
    const std::string where = "round " + std::to_string(round);
    const MinerRun run = mine(makeBlock(r.numItem, r.ts, r.longestBefore), r.N, r.expectedK, r.numItem, r.oldThreshold);
    const int32_t sizes = 6;
    const auto result = returnBOMOResult(run, sizes, pathIn(dir, "out.txt"));
    const int32_t realK = run.firstPass.realK;

    // Size 1: the first N ranks and their ties, with their supports.
    const EntryArray& singles = result[0];
    Ints all;
    for (int32_t id = 0; id < r.numItem; ++id) all.push_back(bruteForceCount(r.ts, Ints{id}));
    std::sort(all.rbegin(), all.rend());
    const int32_t nth = all[r.N - 1];
    const auto expectedSingles = std::count_if(all.begin(), all.end(), [&](int32_t c) { return c >= nth; });
    ASSERT_EQ(static_cast<int64_t>(singles.size()), expectedSingles) << where;
    for (size_t k = 0; k < singles.size(); ++k) {
      EXPECT_EQ(singles[k].count, all[k]) << where;
      EXPECT_EQ(singles[k].count, bruteForceCount(r.ts, singles[k].items)) << where;
    }
    for (int32_t s = 2; s <= sizes; ++s) {
      const EntryArray& entries = result[s - 1];
      if (s > realK) {
        EXPECT_TRUE(entries.empty()) << where << " size " << s;
      }
      std::set<Ints> seen;
      for (size_t k = 0; k < entries.size(); ++k) {
        const ItemsetEntry& e = entries[k];
        ASSERT_EQ(e.size, s) << where;
        ASSERT_EQ(e.items.size(), static_cast<size_t>(s)) << where;
        EXPECT_EQ(e.count, bruteForceCount(r.ts, e.items)) << where << " size " << s;
        EXPECT_LT(e.count, r.oldThreshold) << where;
        if (k > 0) {
          EXPECT_GE(entries[k - 1].count, e.count) << where;
        }
        Ints sorted = e.items;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end()) << where;
        EXPECT_TRUE(seen.insert(sorted).second) << where << " itemset twice";
      }
    }
  }
}

}  // namespace
}  // namespace skarnel
