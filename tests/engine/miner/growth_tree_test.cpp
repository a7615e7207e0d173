// The main tree cut to the items that can reach the starting threshold: its
// T0 counted without the whole tree, its nodes those of the whole tree, and
// the growth over it leaving exactly the literal miner's results.
#include "engine/miner/growth_tree.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "engine/miner/bomo.h"
#include "engine/miner/thresholds.h"
#include "support/miner_test_support.h"
#include "support/transaction_data.h"

namespace skarnel {
namespace {

using miner_test::Ints;
using miner_test::LiteralMiner;
using testing::makeBlock;
using testing::Transactions;

// Random transactions over a few frequent items and a long tail of rare
// ones (ids from `frequent` on, most seen once or twice): the shape whose
// tail the cut tree drops.
Transactions longTail(std::mt19937& rng, int32_t frequent, int32_t numItem, int32_t count, int32_t maxLength) {
  Transactions ts = miner_test::randomTransactions(rng, frequent, count, maxLength);
  std::uniform_int_distribution<int32_t> rare(frequent, numItem - 1);
  for (Ints& t : ts)
    for (int32_t extra = static_cast<int32_t>(rng() % 4); extra > 0; --extra) {
      const int32_t id = rare(rng);
      if (std::find(t.begin(), t.end(), id) == t.end()) t.insert(t.begin() + static_cast<long>(rng() % t.size()), id);
    }
  return ts;
}

struct Case {
  Transactions ts;
  int32_t numItem, N, expectedK;
};

Case randomCase(std::mt19937& rng, int round) {
  Case c;
  const int32_t frequent = 2 + static_cast<int32_t>(rng() % 10);
  c.numItem = frequent + 1 + static_cast<int32_t>(rng() % 60);
  const int32_t count = 1 + static_cast<int32_t>(rng() % 80);
  c.ts = round % 3 == 0 ? miner_test::randomTransactions(rng, c.numItem, count, 8)
                        : longTail(rng, frequent, c.numItem, count, 6);
  c.N = std::min(c.numItem, 1 + static_cast<int32_t>(rng() % 12));
  c.expectedK = static_cast<int32_t>(rng() % 6) - 1;  // -1..4
  return c;
}

// Every chain of the cut tree against the same chain of the whole tree: the
// kept ranks' chains node by node (count, item, and the ranks up to the
// root), the others empty.
void expectCutOfWholeTree(const FPTree& cut, const FPTree& whole, int32_t kept, const std::string& where) {
  ASSERT_EQ(cut.headerSize(), whole.headerSize()) << where;
  auto ranksUp = [](const FPTree& t, int32_t x) {
    Ints up;
    for (int32_t a = t.up(x).parent; a != FPTree::root; a = t.up(a).parent) up.push_back(t.up(a).rank);
    return up;
  };
  for (int32_t r = 0; r < whole.headerSize(); ++r) {
    if (r >= kept) {
      EXPECT_EQ(cut.chain(r), kNoNode) << where << ", rank " << r;
      continue;
    }
    EXPECT_EQ(cut.chainTotal(r), whole.chainTotal(r)) << where << ", rank " << r;
    EXPECT_EQ(cut.headerItem(r), whole.headerItem(r)) << where << ", rank " << r;
    int32_t x = cut.chain(r);
    int32_t y = whole.chain(r);
    for (; x != kNoNode && y != kNoNode; x = cut.node(x).nodeLink, y = whole.node(y).nodeLink) {
      EXPECT_EQ(cut.node(x).count, whole.node(y).count) << where << ", rank " << r;
      EXPECT_EQ(cut.node(x).item, whole.node(y).item) << where << ", rank " << r;
      EXPECT_EQ(ranksUp(cut, x), ranksUp(whole, y)) << where << ", rank " << r;
    }
    EXPECT_TRUE(x == kNoNode && y == kNoNode) << where << ", rank " << r << ": chains of different lengths";
  }
}

// Counted from the transactions and from their rank bits.
TEST(GrowthTree, StartingThresholdIsTheWholeTreesT0) {
  std::mt19937 rng(5150);
  for (int round = 0; round < 600; ++round) {
    const Case c = randomCase(rng, round);
    const TransactionBlock block = makeBlock(c.numItem, c.ts);
    const FirstPass p = pass1(block, c.N, c.expectedK, c.numItem);
    const int32_t fromTree = p.realK < 2 ? 1 : initialThreshold(buildTree(block, p), p.realK, c.N);
    ASSERT_EQ(startingThreshold(block, p, c.N), fromTree) << "round " << round;
    if (p.headerTableSize <= RankBits::kMostRanks) {
      ASSERT_EQ(startingThreshold(RankBits(block, p), p.realK, c.N), fromTree) << "round " << round << ", rank bits";
    }
  }
}

TEST(GrowthTree, RanksReachingCountsTheLeadingSupports) {
  FirstPass p;
  p.support1 = {9, 7, 7, 4, 1, 0};
  p.headerTableSize = 5;
  const struct { int32_t threshold, ranks; } rows[] = {{1, 5}, {2, 4}, {4, 4}, {5, 3}, {7, 3}, {8, 1}, {10, 0}};
  for (const auto& row : rows) EXPECT_EQ(ranksReaching(p, row.threshold), row.ranks) << row.threshold;
}

// The cut tree is the whole tree less the tails of the dropped ranks; the
// miner run over it leaves the literal miner's thresholds and lists. The
// cut must have dropped something in many rounds, or nothing was tested.
TEST(GrowthTree, GrowthOverTheCutTreeMatchesTheLiteralMiner) {
  std::mt19937 rng(6502);
  int cuts = 0;
  for (int round = 0; round < 500; ++round) {
    const Case c = randomCase(rng, round);
    const std::string where = "round " + std::to_string(round);
    const TransactionBlock block = makeBlock(c.numItem, c.ts);
    const auto oldThreshold = static_cast<int32_t>(c.ts.size()) + static_cast<int32_t>(rng() % 2);
    const MinerRun run = mine(block, c.N, c.expectedK, c.numItem, oldThreshold, kStoreBudgetIds, {}, MainTree::cut);
    const LiteralMiner literal(block, c.N, c.expectedK, c.numItem, oldThreshold);
    miner_test::expectSameAsLiteral(run, literal, c.N, where);
    const MinerRun either =
        mine(block, c.N, c.expectedK, c.numItem, oldThreshold, kStoreBudgetIds, {}, MainTree::growthOnly);
    miner_test::expectSameAsLiteral(either, literal, c.N, where + ", growth only");

    const FirstPass& p = run.firstPass;
    const int32_t kept = ranksReaching(p, startingThreshold(block, p, c.N));
    const FPTree whole = buildTree(block, p);
    if (kept == p.headerTableSize || whole.singlePath()) continue;
    const FPTree cut = buildTree(block, p, kept);
    expectCutOfWholeTree(cut, whole, kept, where);
    if (!cut.singlePath()) {
      EXPECT_EQ(run.tree.nodeCount(), cut.nodeCount()) << where << ": the run grew over the cut tree";
      ++cuts;
    }
  }
  EXPECT_GT(cuts, 30);
}

// The sample's guess: a long tail of rare items pays for the counting of T0,
// items that all reach it do not, nor a run without sizes above 1.
TEST(GrowthTree, TheCutPaysWhereRareItemsHoldManyOccurrences) {
  std::mt19937 rng(99);
  const Transactions tail = longTail(rng, 4, 400, 400, 4);
  Transactions even;
  for (int32_t t = 0; t < 400; ++t) even.push_back({t % 4, 4 + t % 3, 7});
  const struct {
    const char* name;
    const Transactions& ts;
    int32_t numItem, expectedK;
    bool pays;
  } rows[] = {
      {"long tail", tail, 400, 3, true}, {"no rare item", even, 8, 3, false}, {"size 1 only", tail, 400, 1, false}};
  for (const auto& row : rows) {
    const TransactionBlock block = makeBlock(row.numItem, row.ts);
    const FirstPass p = pass1(block, 10, row.expectedK, row.numItem);
    EXPECT_EQ(cutLikelyPays(block, p, 10), row.pays) << row.name;
  }
}

// Dropping the rare item 3 would leave one path where the whole tree
// branches: the growth then reads the whole tree, and the results are the
// literal miner's.
TEST(GrowthTree, ACutThatWouldBeOnePathKeepsTheWholeTree) {
  Transactions ts(6, Ints{0, 1, 2});
  ts.push_back({0, 3});
  const TransactionBlock block = makeBlock(4, ts);
  const int32_t N = 1;
  const FirstPass p = pass1(block, N, 3, 4);
  const int32_t t0 = startingThreshold(block, p, N);
  ASSERT_EQ(t0, 6);
  ASSERT_EQ(ranksReaching(p, t0), 3);
  ASSERT_TRUE(buildTree(block, p, 3).singlePath());
  const FPTree tree = growthTree(block, p, t0);
  EXPECT_FALSE(tree.singlePath());
  EXPECT_EQ(tree.nodeCount(), buildTree(block, p).nodeCount());
  const MinerRun run = mine(block, N, 3, 4, 8, kStoreBudgetIds, {}, MainTree::cut);
  miner_test::expectSameAsLiteral(run, LiteralMiner(block, N, 3, 4, 8), N, "one path once cut");
}

}  // namespace
}  // namespace skarnel
