/*
 * Checks the first counting pass over a range of transactions and what builds on it. pass1 counts
 * the items, ranks them by falling support, settles the largest itemset size and bounds the list
 * lengths, the arithmetic of which findLimit and findCombination are tested for alone; buildTree
 * then turns the block and its pass into the FP-tree. The small cases pin exact values, tie order
 * included. The random ones use fixed seeds and compare with brute-force counts, with std::sort,
 * or with the dense form of the same pass.
 */
#include "engine/miner/first_pass.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstddef>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "support/miner_test_support.h"

namespace skarnel {
namespace {

using miner_test::Ints;
using miner_test::Transactions;
using testing::makeBlock;

// Six transactions over the items 0..4, supports 3, 5, 4, 3 and 1 (numItem 5).
const Transactions kExample = {{0, 1, 2}, {0, 1}, {1, 2, 3}, {0, 1, 2, 3}, {1, 3}, {2, 4}};

// support1 and largeItem1 are indexed by rank, rankOf by item id. Item 1 has the highest support,
// 5, so it takes rank 0 and rankOf[1] is 0; items 0 and 3 tie at 3 and take ranks 2 and 3.
TEST(FirstPass, SixTransactions) {
  const FirstPass p = pass1(makeBlock(5, kExample), 2, 3, 5);
  EXPECT_EQ(p.support1, (Ints{5, 4, 3, 3, 1}));
  EXPECT_EQ(p.largeItem1, (Ints{1, 2, 0, 3, 4}));
  EXPECT_EQ(p.rankOf, (Ints{2, 0, 1, 3, 4}));
  EXPECT_EQ(p.realK, 3);
  EXPECT_EQ(p.numLarge0, 2);  // item 0 with 3 does not tie with the second (4)
  EXPECT_EQ(p.headerTableSize, 5);
  EXPECT_EQ(p.limit[1], 2);
  EXPECT_EQ(p.limit[2], 2);
}

// numLarge0 counts the first N ranks plus the later ones that tie with rank N-1, whereas
// headerTableSize counts the items that occur at all. Sorted supports 2, 1, 0, 0 with N 4 give 4
// and 2.
struct RankCase {
  const char* name;
  Transactions ts;
  int32_t numItem;
  int32_t N;
  Ints largeItem1;
  int32_t numLarge0;
  int32_t headerTableSize;
};

// The order among equal supports is part of the expectation: three items with support 5 come out
// as 2, 0, 1, not by id. Another sort could rank the supports just as well and still fail here.
TEST(FirstPass, TieRanksAndSizeOneCount) {
  const Transactions fiveTimes(5, Ints{0, 1, 2});
  const RankCase cases[] = {
      {"all supports 5, N 1", fiveTimes, 3, 1, {2, 0, 1}, 3, 3},
      // q_sortD on supports 2 3 2 3 1 2 gives items 3 1 5 0 2 4
      {"sort trace", {{0, 1, 2, 3, 5}, {1, 3, 4, 5}, {0, 1, 2, 3}}, 6, 2, {3, 1, 5, 0, 2, 4}, 2, 6},
      {"N = numItem lists every item", {{0}, {0}, {2}}, 4, 4, {0, 2, 1, 3}, 4, 2},
      {"fewer occurring items than N: zeros tie", {{0}, {1}, {1}}, 5, 3, {1, 0, 4, 2, 3}, 5, 2},
      {"no tie after rank N-1", {{0, 1}, {0}, {0, 2}}, 3, 1, {0, 1, 2}, 1, 3},
  };
  for (const RankCase& c : cases) {
    const FirstPass p = pass1(makeBlock(c.numItem, c.ts), c.N, 3, c.numItem);
    EXPECT_EQ(p.largeItem1, c.largeItem1) << c.name;
    EXPECT_EQ(p.numLarge0, c.numLarge0) << c.name;
    EXPECT_EQ(p.headerTableSize, c.headerTableSize) << c.name;
    // rankOf must be the inverse of largeItem1, also for items of support 0, which rank after the
    // occurring ones.
    for (int32_t r = 0; r < c.numItem; ++r) EXPECT_EQ(p.rankOf[p.largeItem1[r]], r) << c.name;
  }
}

// realK is the smaller of expectedK and the longest length, and an expectedK of 0 or less sets no
// cap. The longest length takes in longestBefore: 3 in the range and 6 before it give 5 for
// expectedK 5.
struct RealKCase {
  const char* name;
  Transactions ts;
  int32_t longestBefore;
  int32_t expectedK;
  int32_t realK;
};

TEST(FirstPass, RealK) {
  const Transactions upTo3 = {{0, 1, 2}, {0}, {1, 2}};
  const RealKCase cases[] = {
      {"expectedK above the longest", upTo3, 0, 5, 3},
      {"expectedK below the longest", upTo3, 0, 2, 2},
      {"expectedK equal", upTo3, 0, 3, 3},
      {"expectedK 0 takes the longest", upTo3, 0, 0, 3},
      {"negative expectedK takes the longest", upTo3, 0, -2, 3},
      {"a long transaction before the range counts", upTo3, 6, 5, 5},
      {"and with expectedK 0", upTo3, 7, 0, 7},
  };
  for (const RealKCase& c : cases) {
    const FirstPass p = pass1(makeBlock(8, c.ts, c.longestBefore), 2, c.expectedK, 8);
    EXPECT_EQ(p.realK, c.realK) << c.name;
  }
}

// Sizes above the range's longest transaction: limit from binomials only.
TEST(FirstPass, LongTransactionBeforeTheRangeGivesBinomialLimits) {
  // The range has one transaction each of lengths 1, 2 and 3, and longestBefore 5 lifts realK to
  // 5. N is 100, above every sum, so the limits show uncut: limit[1] is 1 + 2 + 3 + 4 = 10.
  const FirstPass p = pass1(makeBlock(8, {{0, 1, 2}, {0}, {1, 2}}, 5), 100, 5, 8);
  ASSERT_EQ(p.realK, 5);
  // T(2) = 1, T(3) = 1, T(4) = T(5) = 0.
  EXPECT_EQ(p.limit[1], 10);  // T(2) + C(2,1) + C(3,1) + C(4,1)
  EXPECT_EQ(p.limit[2], 10);  // T(3) + C(3,2) + C(4,2)
  EXPECT_EQ(p.limit[3], 4);   // T(4) + C(4,3)
  EXPECT_EQ(p.limit[4], 0);   // T(5), no binomial for s = realK
}

TEST(FirstPass, FindLimitExample) {
  FirstPass p;
  p.realK = 4;
  p.limit = {0, 7, 0, 2, 0, 0};  // T(2) = 7, T(3) = 0, T(4) = 2
  // On entry limit[d] holds T(d + 1), and the call replaces it in place: C(s, d) is added for s
  // from d + 1 to realK - 1, and N caps the sum. Slot 1 becomes 7 + 2 + 3 = 12, slot 2 becomes 0 +
  // 3, and slot 3 has no s left and stays 2.
  findLimit(p, 100);
  EXPECT_EQ(p.limit, (Ints{0, 12, 3, 2, 0, 0}));
  // This call starts from the bounds just written, not from the T values, so slot 1 would reach 12
  // + 5 = 17 without the cap.
  findLimit(p, 2);  // lowered to N
  EXPECT_EQ(p.limit[1], 2);
}

// The slots written are 1 to realK - 1: none for realK 1, and slot 1 alone for realK 2, where no
// binomial applies. limit[0] and the slots from realK on keep what they held.
TEST(FirstPass, FindLimitSmallRealK) {
  FirstPass one;
  one.realK = 1;
  one.limit = {4, 9, 9};
  findLimit(one, 100);
  EXPECT_EQ(one.limit, (Ints{4, 9, 9}));  // untouched
  FirstPass two;
  two.realK = 2;
  two.limit = {4, 9, 9};
  findLimit(two, 100);
  EXPECT_EQ(two.limit, (Ints{4, 9, 9}));  // min(N, T(2))
  findLimit(two, 5);
  EXPECT_EQ(two.limit[1], 5);
}

// A value too large for int32_t comes back as INT32_MAX, as for C(40, 20) = 137846528820. The step
// from n = 12 to 13 matters because 13! no longer fits 32 bits although C(13, 6) does, so a
// quotient of 32-bit factorials would go wrong there.
TEST(FirstPass, FindCombination) {
  struct Row {
    int32_t n, k, value;
  } rows[] = {{1, 0, 1},    {1, 1, 1},    {2, 1, 2},     {3, 2, 3},           {4, 2, 6},          {5, 3, 10},
              {12, 6, 924}, {12, 11, 12}, {13, 6, 1716}, {30, 15, 155117520}, {40, 20, INT32_MAX}};
  for (const Row& r : rows) EXPECT_EQ(findCombination(r.n, r.k), r.value) << r.n << " " << r.k;
}

// Both ways through sortDistinctRanks (bitmap, std::sort) against
// std::sort, one bitmap kept across the calls as the tree building keeps it.
TEST(FirstPass, SortDistinctRanksMatchesStdSort) {
  std::mt19937 rng(22);
  // Starts empty, so the callee has to size it. It must also be all zero again after a call, since
  // a bit left behind could turn up as an extra rank in a later one.
  std::vector<uint64_t> bits;
  const int32_t bounds[] = {1, 5, 64, 65, 310, 1000, 16470};
  for (int32_t bound : bounds) {
    std::vector<int32_t> all(static_cast<size_t>(bound));
    std::iota(all.begin(), all.end(), 0);
    for (int trial = 0; trial < 200; ++trial) {
      std::shuffle(all.begin(), all.end(), rng);
      // n can be 0. Taking a prefix of a shuffled permutation keeps the ranks distinct, which a
      // bitmap needs because one bit cannot record a rank twice.
      const auto n = std::uniform_int_distribution<size_t>(0, std::min<size_t>(all.size(), 80))(rng);
      Ints ranks(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(n));
      Ints expected = ranks;
      std::sort(expected.begin(), expected.end());
      sortDistinctRanks(ranks, bound, bits);
      ASSERT_EQ(ranks, expected) << "bound " << bound << ", " << n << " ranks";
    }
    EXPECT_TRUE(std::all_of(bits.begin(), bits.end(), [](uint64_t w) { return w == 0; }));
  }
}

TEST(FirstPass, BuildTreeOfTheSixTransactions) {
  const TransactionBlock block = makeBlock(5, kExample);
  const FirstPass p = pass1(block, 2, 3, 5);
  const FPTree tree = buildTree(block, p);
  EXPECT_EQ(tree.headerSize(), 5);
  // Ranks: 1 -> 0, 2 -> 1, 0 -> 2, 3 -> 3, 4 -> 4. Chains in creation order.
  const Ints chainTotals = {5, 4, 3, 3, 1};
  for (int32_t r = 0; r < 5; ++r) {
    int32_t total = 0;
    // The counts along a chain add up to the item's support because a transaction holding the item
    // passes through exactly one node of its rank. Rank 1 (item 2) has 3 below item 1 and 1 below
    // the root, 4 in all.
    for (int32_t x = tree.chain(r); x != kNoNode; x = tree.node(x).nodeLink) {
      EXPECT_EQ(tree.node(x).item, p.largeItem1[r]);
      EXPECT_EQ(tree.up(x).rank, r);
      total += tree.node(x).count;
    }
    EXPECT_EQ(total, chainTotals[r]) << "rank " << r;
  }
  // Paths: 1 2 0 (x2: {0,1,2}, {0,1,2,3}), 1 0, 1 2 3, 1 3, 2 4.
  EXPECT_EQ(tree.nodeCount(), 1 + 9);
  // The leaves end the paths 1 2 0 3, 1 2 3, 1 0, 1 3 and 2 4. The path 1 2 0 ends at an inner
  // node, since {0, 1, 2, 3} runs on past it.
  EXPECT_EQ(tree.node(FPTree::root).leafCount, 5);
}

// Random ranges: supports are the brute-force counts, the ranking is
// non-increasing, every occurring item gets a header rank.
TEST(FirstPass, RandomRangesMatchBruteForce) {
  std::mt19937 rng(20240611);
  for (int round = 0; round < 200; ++round) {
    const int32_t numItem = 1 + static_cast<int32_t>(rng() % 12);
    const Transactions ts = miner_test::randomTransactions(rng, numItem, 1 + static_cast<int32_t>(rng() % 30), 6);
    const int32_t N = 1 + static_cast<int32_t>(rng() % numItem);
    const FirstPass p = pass1(makeBlock(numItem, ts), N, 3, numItem);
    int32_t occurring = 0;
    for (int32_t r = 0; r < numItem; ++r) {
      EXPECT_EQ(p.support1[r], testing::bruteForceCount(ts, Ints{p.largeItem1[r]}));
      if (r > 0) {
        EXPECT_GE(p.support1[r - 1], p.support1[r]);
      }
      occurring += p.support1[r] > 0 ? 1 : 0;
    }
    EXPECT_EQ(p.headerTableSize, occurring);
    EXPECT_GE(p.numLarge0, N);
    // When the ties stop before the last item, the first rank after them must lie strictly below
    // the N-th support; equality would mean a tie was cut short.
    if (p.numLarge0 < numItem) {
      EXPECT_LT(p.support1[p.numLarge0], p.support1[N - 1]);
    }
  }
}

// Ids spread over a universe far larger than the items that occur: the pass
// that keeps tables for the occurring items only gives the dense pass's
// ranks, supports, sizes, limits and size-1 results (with fewer than N
// occurring items, every zero support, in the dense pass's order); items
// that do not occur have no rank.
TEST(FirstPass, SparsePassMatchesTheDensePass) {
  std::mt19937 rng(5150);
  int sparse = 0;
  for (int round = 0; round < 300; ++round) {
    const int32_t used = 1 + static_cast<int32_t>(rng() % 40);
    const int32_t numItem = used + static_cast<int32_t>(rng() % (round % 5 == 0 ? 50000 : 500));
    Ints ids(static_cast<size_t>(numItem));
    for (int32_t k = 0; k < numItem; ++k) ids[k] = k;
    std::shuffle(ids.begin(), ids.end(), rng);
    Transactions ts = miner_test::randomTransactions(rng, used, 1 + static_cast<int32_t>(rng() % 30), 8);
    for (Ints& t : ts)
      for (int32_t& id : t) id = ids[id];
    // N can exceed the number of occurring items, which makes the N-th support 0 and brings the
    // zero ties into play.
    const int32_t N = 1 + static_cast<int32_t>(rng() % std::min(numItem, used + 3));
    const int32_t longestBefore = rng() % 4 == 0 ? static_cast<int32_t>(rng() % 12) : 0;
    const TransactionBlock block = makeBlock(numItem, ts, longestBefore);
    const int32_t expectedK = static_cast<int32_t>(rng() % 6) - 1;
    // The last argument steers the form of the tables: INT32_MAX keeps them by item id, while 0
    // lets the pass go sparse, which shows as an empty rankOf. The checks below accept either form
    // from the second call.
    const FirstPass dense = pass1(block, N, expectedK, numItem, INT32_MAX);
    const FirstPass p = pass1(block, N, expectedK, numItem, 0);
    const std::string where = "round " + std::to_string(round);
    EXPECT_EQ(p.realK, dense.realK) << where;
    EXPECT_EQ(p.numLarge0, dense.numLarge0) << where;
    EXPECT_EQ(p.headerTableSize, dense.headerTableSize) << where;
    for (int32_t d = 1; d < dense.realK; ++d) EXPECT_EQ(p.limit[d], dense.limit[d]) << where;
    if (p.rankOf.empty()) {  // sparse
      ++sparse;
      const auto h = static_cast<size_t>(dense.headerTableSize);
      ASSERT_EQ(p.support1.size(), h) << where;
      EXPECT_TRUE(std::equal(p.support1.begin(), p.support1.end(), dense.support1.begin())) << where;
      EXPECT_TRUE(std::equal(p.largeItem1.begin(), p.largeItem1.end(), dense.largeItem1.begin())) << where;
    } else {
      EXPECT_EQ(p.largeItem1, dense.largeItem1) << where;
    }
    for (int32_t id = 0; id < numItem; ++id) {
      const bool occurs = dense.rankOf[id] < dense.headerTableSize;
      // The condition groups as (occurs || !p.rankOf.empty()): a dense p ranks every id, a sparse
      // one answers kNoRank for an id that does not occur. supportOf must still give 0 for such an
      // id.
      EXPECT_EQ(p.rankOfItem(id), occurs || !p.rankOf.empty() ? dense.rankOf[id] : kNoRank) << where;
      EXPECT_EQ(p.supportOf(id), dense.support1[dense.rankOf[id]]) << where;
    }
    for (const int32_t floor : {0, 1, 2}) {
      std::vector<std::pair<int32_t, int32_t>> results;
      std::vector<std::pair<int32_t, int32_t>> denseResults;
      forEachSizeOneResult(p, floor, [&](int32_t id, int32_t support) { results.emplace_back(id, support); });
      forEachSizeOneResult(dense, floor, [&](int32_t id, int32_t support) { denseResults.emplace_back(id, support); });
      // The order of the visits is compared too, not just the ids and supports.
      EXPECT_EQ(results, denseResults) << where << ", floor " << floor;
      EXPECT_EQ(sizeOneResultCount(p, floor), static_cast<int64_t>(results.size())) << where << ", floor " << floor;
    }
  }
  EXPECT_GT(sparse, 150);  // the sparse form was exercised
}

}  // namespace
}  // namespace skarnel
