// The miner's thresholds, result lists and conditional sort, each against the
// literal form it replaces.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <list>
#include <numeric>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/miner/cond_sort.h"
#include "engine/miner/first_pass.h"
#include "engine/miner/large_lists.h"
#include "engine/miner/thresholds.h"
#include "engine/sorting.h"
#include "support/miner_test_support.h"

namespace skarnel {
namespace {

using miner_test::Ints;
using miner_test::LiteralMiner;
using miner_test::LiteralNode;

FPTree treeOfPaths(int32_t headerSize, const std::vector<std::pair<Ints, int32_t>>& paths) {
  FPTree tree(headerSize);
  for (const auto& [ranks, count] : paths) tree.insert_tree(ranks, ranks, count);
  return tree;
}

// Nodes at depth 3 with counts 5, 3, 3 and 1 (one more node at depth 4).
FPTree depthThreeTree() { return treeOfPaths(12, {{{0, 1, 2}, 5}, {{0, 1, 3}, 3}, {{0, 4, 5}, 3}, {{6, 7, 8, 9}, 1}}); }

TEST(MinerThresholds, InitialThresholds) {
  struct Row {
    const char* name;
    int32_t realK, N;
    Ints thresholdK;
    int32_t threshold;
  } rows[] = {
      {"N-th largest of 5 3 3 1", 3, 2, {0, 3, 3, 0}, 3},      {"N = 1", 3, 1, {0, 5, 5, 0}, 5},
      {"N = number of nodes", 3, 4, {0, 1, 1, 0}, 1},          {"fewer nodes than N", 3, 5, {0, 1, 1, 0}, 1},
      {"no node at depth realK", 5, 1, {0, 1, 1, 1, 1, 0}, 1}, {"realK 1: no size above 1", 1, 1, {0, 0}, 1},
      {"realK 2 counts depth 2", 2, 2, {0, 3, 0}, 3},  // depth 2: 8, 3, 1
  };
  const FPTree tree = depthThreeTree();
  for (const Row& r : rows) {
    const Thresholds t = initThresholdK(tree, r.realK, r.N);
    EXPECT_EQ(t.thresholdK, r.thresholdK) << r.name;
    EXPECT_EQ(t.threshold, r.threshold) << r.name;
  }
}

TEST(MinerThresholds, InitialThresholdEqualsTheSlotArrayMethod) {
  std::mt19937 rng(7);
  for (int round = 0; round < 300; ++round) {
    const int32_t numItem = 2 + static_cast<int32_t>(rng() % 10);
    const auto ts = miner_test::randomTransactions(rng, numItem, 1 + static_cast<int32_t>(rng() % 40), 7);
    const TransactionBlock block = testing::makeBlock(numItem, ts);
    const int32_t N = 1 + static_cast<int32_t>(rng() % 12);
    const FirstPass p = pass1(block, std::min(N, numItem), 3, numItem);
    const FPTree tree = buildTree(block, p);
    const int32_t realK = 1 + static_cast<int32_t>(rng() % 5);
    EXPECT_EQ(initialThreshold(tree, realK, N), LiteralMiner::literalT0(tree, realK, N)) << "round " << round;
  }
}

TEST(MinerThresholds, ThresholdIsTheMinimumOverSizes) {
  Thresholds t{{0, 4, 3, 0}, 3};  // size 2 at 4, size 3 at 3
  t.raise(1, 6);
  EXPECT_EQ(t.threshold, 3);
  t.raise(2, 5);
  EXPECT_EQ(t.threshold, 5);
  Thresholds u{{0, 4, 3, 0}, 3};
  u.raise(2, 5);
  EXPECT_EQ(u.threshold, 4);
}

// Offers P 5, Q 5, R 7, S 1: the list reads R, Q, P, S.
TEST(MinerLists, OrderAmongEqualCounts) {
  LargeItemsetList list(2, 100, 100);
  const Ints P{1, 2}, Q{3, 4}, R{5, 6}, S{7, 8};
  list.add(P, 5);
  list.add(Q, 5);
  list.add(R, 7);
  list.add(S, 1);
  std::vector<Ints> order;
  for (const LargeItemsetNode& node : list.cut()) order.emplace_back(node.items.begin(), node.items.end());
  EXPECT_EQ(order, (std::vector<Ints>{R, Q, P, S}));
}

// A storing budget sheds the lowest counts first: the cut stays whole unless a
// shed count is one the cut takes (N 2 here, so the cut is the counts at or
// above the second largest).
TEST(MinerLists, BudgetShedsTheLowestCountsFirst) {
  struct Case {
    const char* name;
    size_t budgetIds;
    Ints counts;
    bool overflowed;
  } cases[] = {
      {"fits", 8, {1, 2, 3, 4}, false},
      {"sheds counts the cut has passed", 4, {1, 1, 2, 5, 6}, false},
      {"sheds the count the cut ends at", 4, {2, 2, 2, 3}, true},
      {"sheds a count above the cut", 2, {5, 4, 9}, true},
  };
  for (const Case& c : cases) {
    LargeItemsetList bounded(2, 0, 2, KeepPolicy{0, c.budgetIds, 0, {}});
    LargeItemsetList whole(2, 0, 2);
    for (size_t k = 0; k < c.counts.size(); ++k) {
      const Ints items{static_cast<int32_t>(k), 0};
      bounded.add(items, c.counts[k]);
      whole.add(items, c.counts[k]);
    }
    EXPECT_EQ(bounded.overflowed(), c.overflowed) << c.name;
    if (c.overflowed) continue;
    const std::vector<LargeItemsetNode> got = bounded.cut();
    const std::vector<LargeItemsetNode> want = whole.cut();
    ASSERT_EQ(got.size(), want.size()) << c.name;
    for (size_t k = 0; k < got.size(); ++k) {
      EXPECT_EQ(got[k].count, want[k].count) << c.name;
      EXPECT_EQ(got[k].items[0], want[k].items[0]) << c.name;
    }
  }
}

struct OfferCase {
  const char* name;
  int32_t limit;
  int32_t start;
  Ints offers;
  Ints thresholdAfter;  // thresholdK[1] after each offer
};

TEST(MinerLists, LimitThNodeRaisesTheThreshold) {
  const OfferCase cases[] = {
      {"limit 3", 3, 2, {9, 4, 6, 5}, {2, 2, 4, 5}},
      {"limit 0: the first node", 0, 2, {3, 3, 4, 1, 8}, {3, 3, 4, 4, 8}},
      {"limit 1: the first node", 1, 2, {3, 1, 5}, {3, 3, 5}},
      {"limit 2 never below the start", 2, 6, {3, 4, 7, 9}, {6, 6, 6, 7}},
  };
  for (const OfferCase& c : cases) {
    Thresholds t{{0, c.start, 0}, c.start};
    const Ints limit{0, c.limit};
    LargeItemsetLists lists(2, limit, 100);
    for (size_t k = 0; k < c.offers.size(); ++k) {
      lists.addToLargeList(Ints{1, 2}, c.offers[k], 1, t);
      EXPECT_EQ(t.thresholdK[1], c.thresholdAfter[k]) << c.name << ", offer " << k;
      EXPECT_EQ(t.threshold, c.thresholdAfter[k]) << c.name << ", offer " << k;
    }
  }
}

void expectNode(const LargeItemsetNode& node, const LiteralNode& expected, const std::string& where) {
  EXPECT_EQ(node.count, expected.count) << where;
  EXPECT_TRUE(std::equal(expected.items.begin(), expected.items.end(), node.items.begin())) << where;
}

// The list with its heaps against the linked list walked on every insertion:
// the same threshold raises, the same order, the same cut (N from 1 up, so
// that nodes below the N-th count are dropped on the way).
TEST(MinerLists, MatchTheLinkedListOnRandomOffers) {
  std::mt19937 rng(99);
  for (int round = 0; round < 400; ++round) {
    const std::string where = "round " + std::to_string(round);
    const int32_t limit = static_cast<int32_t>(rng() % 12);
    const int32_t N = std::max(limit, 1) + static_cast<int32_t>(rng() % 30);
    const int32_t maxCount = 1 + static_cast<int32_t>(rng() % 20);
    const int32_t start = 1 + static_cast<int32_t>(rng() % 5);
    Thresholds t{{0, start, 0}, start};
    LargeItemsetLists lists(2, Ints{0, limit}, N);
    std::list<LiteralNode> literal;
    int32_t literalThreshold = start;
    const int offers = 1 + static_cast<int>(rng() % (round % 4 == 0 ? 20000 : 60));
    for (int k = 0; k < offers; ++k) {
      const Ints items{k, k + 1};
      const int32_t count = literalThreshold + static_cast<int32_t>(rng() % maxCount);
      lists.addToLargeList(items, count, 1, t);
      LiteralMiner::insertLiteral(literal, {count, items});
      if (static_cast<int32_t>(literal.size()) >= limit) {
        const int32_t c = LiteralMiner::limitCount(literal, limit);
        if (c > literalThreshold) literalThreshold = c;
      }
      ASSERT_EQ(t.thresholdK[1], literalThreshold) << where << ", offer " << k;
    }
    const LargeItemsetList& list = lists.list(1);
    ASSERT_EQ(list.numLarge(), static_cast<int32_t>(literal.size())) << where;
    const std::vector<const LiteralNode*> walked = LiteralMiner::literalCut(literal, N);
    const std::vector<LargeItemsetNode> cut = list.cut();
    ASSERT_EQ(cut.size(), walked.size()) << where;
    for (size_t k = 0; k < cut.size(); ++k) expectNode(cut[k], *walked[k], where);
  }
}

// Runs of one count entered at once (their itemsets share all ids but the
// newest, and so their storage) against the linked list fed one itemset at a
// time: the same threshold raises and the same cut at sizes 2 to 5, with runs
// long enough to be split over the storing chunks and single itemsets between.
TEST(MinerLists, RunsMatchTheLinkedListAtEveryWidth) {
  std::mt19937 rng(517);
  for (int round = 0; round < 120; ++round) {
    const std::string where = "round " + std::to_string(round);
    const int32_t size = 2 + round % 4;
    const int32_t limit = static_cast<int32_t>(rng() % 40);
    const int32_t N = std::max(limit, 1) + static_cast<int32_t>(rng() % (round % 3 == 0 ? 3000 : 60));
    const int32_t start = 1 + static_cast<int32_t>(rng() % 5);
    LargeItemsetList list(size, limit, N);
    std::list<LiteralNode> literal;
    int32_t literalThreshold = start;
    int32_t next = 0;  // ids never repeat, so any misplaced node shows
    for (int run = 0; run < 40; ++run) {
      const int32_t count = literalThreshold + static_cast<int32_t>(rng() % 12);
      const auto length = static_cast<size_t>(rng() % 3 == 0 ? 1 : 1 + rng() % 700);
      Ints newest(length), itemset(static_cast<size_t>(size));
      for (int32_t& id : newest) id = next++;
      for (size_t k = 1; k < itemset.size(); ++k) itemset[k] = next++;
      const int32_t limitCount = list.addRun(newest, itemset, count);
      for (int32_t id : newest) {
        itemset[0] = id;
        LiteralMiner::insertLiteral(literal, {count, itemset});
      }
      if (static_cast<int32_t>(literal.size()) >= std::max(limit, 1)) {
        ASSERT_EQ(limitCount, LiteralMiner::limitCount(literal, std::max(limit, 1))) << where << ", run " << run;
      }
      if (static_cast<int32_t>(literal.size()) >= limit)
        literalThreshold = std::max(literalThreshold, LiteralMiner::limitCount(literal, std::max(limit, 1)));
    }
    ASSERT_EQ(list.numLarge(), static_cast<int32_t>(literal.size())) << where;
    const std::vector<const LiteralNode*> walked = LiteralMiner::literalCut(literal, N);
    const std::vector<LargeItemsetNode> cut = list.cut();
    ASSERT_EQ(cut.size(), walked.size()) << where;
    ASSERT_EQ(list.cutSize(), walked.size()) << where;
    for (size_t k = 0; k < cut.size(); ++k) {
      expectNode(cut[k], *walked[k], where);
      EXPECT_EQ(cut[k].items.size(), static_cast<size_t>(size)) << where;
    }
  }
}

// Entries only counted (a caller floor above every count: nothing is stored)
// against the same entries as runs: the same limit-th counts on the way and
// the same list; and whether the limit-th count would stay at or below a
// count with more entries above it, against the entries counted by hand.
TEST(MinerLists, CountedEntriesAndTheLimitBoundMatchRuns) {
  std::mt19937 rng(4242);
  const auto never = [](int32_t) { return 1 << 20; };
  for (int round = 0; round < 300; ++round) {
    const std::string where = "round " + std::to_string(round);
    const int32_t limit = static_cast<int32_t>(rng() % 12);
    const int32_t N = std::max(limit, 1) + static_cast<int32_t>(rng() % 20);
    const KeepPolicy unstored{0, SIZE_MAX, 1, never};
    LargeItemsetList runs(2, limit, N, unstored);
    LargeItemsetList counted(2, limit, N, unstored);
    Ints entered;  // every count offered
    for (int k = 0; k < 60; ++k) {
      const int32_t count = 1 + static_cast<int32_t>(rng() % 40);
      const auto n = static_cast<int32_t>(1 + rng() % 4);
      ASSERT_FALSE(counted.stores(count)) << where;
      const Ints newest(static_cast<size_t>(n), k);
      ASSERT_EQ(counted.addCounted(count, n), runs.addRun(newest, Ints{0, 1}, count)) << where << ", entry " << k;
      entered.insert(entered.end(), static_cast<size_t>(n), count);
      for (int32_t c = 0; c <= 42; ++c) {
        const int64_t more = static_cast<int64_t>(rng() % 4);
        const auto above = std::count_if(entered.begin(), entered.end(), [&](int32_t e) { return e > c; });
        // At or below c: fewer than max(limit, 1) entries above it. Below
        // the present limit-th count the bound never holds.
        const bool stays = above + more < std::max(limit, 1);
        ASSERT_EQ(counted.limitStaysAtOrBelow(c, more), stays) << where << ", entry " << k << ", count " << c;
      }
    }
    EXPECT_EQ(counted.numLarge(), runs.numLarge()) << where;
    EXPECT_EQ(counted.cutCount(), runs.cutCount()) << where;
    EXPECT_EQ(counted.cutSize(), 0U) << where;
  }
}

// Keys shaped like conditional counts: mostly zeros, runs of ties, a zero
// tail; m = the number of keys at or above a threshold, or any m. The leading
// keys and the companions of the non-zero ones match the literal sort.
TEST(MinerCondSort, LeadingPositionsMatchTheFullSort) {
  std::mt19937 rng(4242);
  for (int round = 0; round < 4000; ++round) {
    const auto n = static_cast<int32_t>(1 + rng() % (round % 10 == 0 ? 3000 : 300));
    const int32_t live = 1 + static_cast<int32_t>(rng() % n);  // positions live.. stay 0
    const int32_t zeroPercent = static_cast<int32_t>(rng() % 100);
    const int32_t maxKey = 1 + static_cast<int32_t>(rng() % 12);
    Ints key(static_cast<size_t>(n), 0);
    for (int32_t k = 0; k < live; ++k)
      if (static_cast<int32_t>(rng() % 100) >= zeroPercent) key[k] = 1 + static_cast<int32_t>(rng() % maxKey);
    const int32_t threshold = 1 + static_cast<int32_t>(rng() % maxKey);
    int32_t m = static_cast<int32_t>(std::count_if(key.begin(), key.end(), [&](int32_t v) { return v >= threshold; }));
    if (round % 2 == 1) m = static_cast<int32_t>(rng() % (n + 1));
    Ints comp(static_cast<size_t>(n));
    for (int32_t k = 0; k < n; ++k) comp[k] = k;
    Ints fullKey = key, fullComp = comp;
    q_sortD(fullKey.data(), fullComp.data(), 0, n - 1, n);
    sortLeadingDescending(key.data(), comp.data(), n, m, threshold);
    ASSERT_TRUE(std::equal(key.begin(), key.begin() + m, fullKey.begin())) << "round " << round;
    for (int32_t k = 0; k < m; ++k) {  // zero counts carry no item
      if (fullKey[k] != 0) {
        ASSERT_EQ(comp[k], fullComp[k]) << "round " << round << " position " << k;
      }
    }
    std::sort(key.begin(), key.end());
    std::sort(fullKey.begin(), fullKey.end());
    ASSERT_EQ(key, fullKey) << "round " << round;  // the same multiset
  }
}

// One ConditionalCounts kept over many rounds, as a growth level keeps it:
// counts added in steps, each recorded as it reaches the threshold (one by
// one, or, every other round, in runs of ConditionalCounts::Adds), sorted,
// cleared. Every round's leading counts and companions match the literal
// sort (or, every third round, sorted with any order among ties, the same
// counts each with a position that held it), and the clear leaves every
// count 0 for the next round, whatever its length.
TEST(MinerCondSort, ReusedCountsMatchTheFullSortEveryRound) {
  std::mt19937 rng(7373);
  ConditionalCounts counts;
  for (int round = 0; round < 3000; ++round) {
    const auto n = static_cast<int32_t>(1 + rng() % (round % 7 == 0 ? 2500 : 200));
    const int32_t live = 1 + static_cast<int32_t>(rng() % n);  // only positions below it are added to
    const int32_t threshold = 1 + static_cast<int32_t>(rng() % 8);
    counts.reset(n);
    for (int32_t k = 0; k < n; ++k) ASSERT_EQ(counts.count(k), 0) << "round " << round << " position " << k;
    Ints key(static_cast<size_t>(n), 0);
    int32_t m = 0;
    const auto adds = static_cast<int32_t>(rng() % (2 * live + 1));
    if (round % 2 == 0) {
      for (int32_t a = 0; a < adds; ++a) {
        const auto k = static_cast<int32_t>(rng() % live);
        const int32_t c = 1 + static_cast<int32_t>(rng() % 3);
        const bool reaches = key[k] < threshold && key[k] + c >= threshold;
        key[k] += c;
        counts.add(k, c);
        if (reaches) {
          counts.record(k);
          ++m;
        }
      }
    } else {
      int32_t expectedM = 0;
      for (int32_t a = 0; a < adds;) {
        ConditionalCounts::Adds run(counts, threshold);
        for (const int32_t end = std::min(adds, a + 1 + static_cast<int32_t>(rng() % 20)); a < end; ++a) {
          const auto k = static_cast<int32_t>(rng() % live);
          const int32_t c = 1 + static_cast<int32_t>(rng() % 3);
          expectedM += key[k] < threshold && key[k] + c >= threshold ? 1 : 0;
          key[k] += c;
          run.add(k, c);
        }
        m += run.finish();
      }
      ASSERT_EQ(m, expectedM) << "round " << round;
    }
    const Ints added = key;
    Ints comp(static_cast<size_t>(n));
    for (int32_t k = 0; k < n; ++k) comp[k] = k;
    q_sortD(key.data(), comp.data(), 0, n - 1, n);
    if (round % 3 == 2) {
      // Any order among ties: the same counts, each with a position that held it.
      counts.sortLeadingAnyTies(m);
      std::vector<bool> seen(static_cast<size_t>(n), false);
      for (int32_t k = 0; k < m; ++k) {
        ASSERT_EQ(counts.count(k), key[k]) << "round " << round << " position " << k;
        const int32_t from = counts.companion(k);
        ASSERT_TRUE(from >= 0 && from < n && !seen[from]) << "round " << round << " position " << k;
        seen[from] = true;
        ASSERT_EQ(added[from], key[k]) << "round " << round << " position " << k;
      }
    } else {
      counts.sortLeading(m);
      for (int32_t k = 0; k < m; ++k) {
        ASSERT_EQ(counts.count(k), key[k]) << "round " << round << " position " << k;
        ASSERT_EQ(counts.companion(k), comp[k]) << "round " << round << " position " << k;
      }
    }
    counts.clear();
  }
}

// An array given by its few non-zero keys, spread over a long range of
// zeros: the non-zero keys and their companions land where the full sort
// puts them.
TEST(MinerCondSort, NonZeroKeysLandAsInTheFullSort) {
  std::mt19937 rng(9090);
  for (int round = 0; round < 2000; ++round) {
    const auto n = static_cast<int32_t>(1 + rng() % (round % 10 == 0 ? 20000 : 400));
    const auto h = static_cast<int32_t>(1 + rng() % std::min(n, 60));
    const int32_t maxKey = 1 + static_cast<int32_t>(rng() % 9);
    Ints key(static_cast<size_t>(n), 0);
    std::unordered_map<int32_t, KeyAndCompanion> held;
    while (static_cast<int32_t>(held.size()) < h) {
      const auto x = static_cast<int32_t>(rng() % n);
      if (key[x] != 0) continue;
      key[x] = 1 + static_cast<int32_t>(rng() % maxKey);
      held[x] = {key[x], x};
    }
    Ints comp(static_cast<size_t>(n));
    for (int32_t k = 0; k < n; ++k) comp[k] = k;
    q_sortD(key.data(), comp.data(), 0, n - 1, n);
    const std::vector<KeyAndCompanion> sorted = sortNonZeroDescending(n, held);
    ASSERT_EQ(sorted.size(), static_cast<size_t>(h)) << "round " << round;
    for (int32_t k = 0; k < h; ++k) {
      ASSERT_EQ(sorted[k].key, key[k]) << "round " << round << " position " << k;
      ASSERT_EQ(sorted[k].companion, comp[k]) << "round " << round << " position " << k;
    }
  }
}

// Shapes where the zeros decide the partitions: a long zero tail above the
// last non-zero key, a key alone at either end, keys at both ends only, a
// zero or a key in the pivot's place, all keys equal. For each, with every
// threshold's m and with m = n, the leading keys and the companions of the
// non-zero ones match the literal sort.
TEST(MinerCondSort, ShapesOfZerosMatchTheFullSort) {
  struct Shape {
    const char* name;
    std::function<bool(int32_t k, int32_t n, std::mt19937& rng)> nonZero;
  };
  const std::vector<Shape> shapes = {
      {"prefix, zero tail", [](int32_t k, int32_t n, std::mt19937& rng) { return k < n / 8 && rng() % 3 != 0; }},
      {"one key at the top", [](int32_t k, int32_t n, std::mt19937&) { return k == n - 1; }},
      {"one key at the bottom", [](int32_t k, int32_t, std::mt19937&) { return k == 0; }},
      {"both ends only", [](int32_t k, int32_t n, std::mt19937&) { return k < 3 || k >= n - 3; }},
      {"zero pivot, sparse", [](int32_t k, int32_t, std::mt19937& rng) { return k > 0 && rng() % 20 == 0; }},
      {"key pivot, sparse", [](int32_t k, int32_t, std::mt19937& rng) { return k == 0 || rng() % 20 == 0; }},
      {"top half", [](int32_t k, int32_t n, std::mt19937&) { return k >= n / 2; }},
      {"every other", [](int32_t k, int32_t, std::mt19937&) { return k % 2 == 1; }},
  };
  std::mt19937 rng(5151);
  for (const Shape& shape : shapes) {
    for (const int32_t n : {2, 3, 7, 64, 65, 130, 1000, 4099}) {
      for (const int32_t maxKey : {1, 3, 50}) {
        Ints key(static_cast<size_t>(n), 0);
        for (int32_t k = 0; k < n; ++k)
          if (shape.nonZero(k, n, rng)) key[k] = 1 + static_cast<int32_t>(rng() % maxKey);
        Ints comp(static_cast<size_t>(n));
        for (int32_t k = 0; k < n; ++k) comp[k] = k;
        Ints fullKey = key, fullComp = comp;
        q_sortD(fullKey.data(), fullComp.data(), 0, n - 1, n);
        for (int32_t threshold = 1; threshold <= std::min(maxKey, 4); ++threshold) {
          for (const bool wholeArray : {false, true}) {
            const std::string where = std::string(shape.name) + ", n " + std::to_string(n) + ", max key " +
                                      std::to_string(maxKey) + ", threshold " + std::to_string(threshold) +
                                      (wholeArray ? ", m = n" : "");
            const auto large =
                static_cast<int32_t>(std::count_if(key.begin(), key.end(), [&](int32_t v) { return v >= threshold; }));
            const int32_t m = wholeArray ? n : large;
            Ints sortedKey = key, sortedComp = comp;
            sortLeadingDescending(sortedKey.data(), sortedComp.data(), n, m, threshold);
            for (int32_t k = 0; k < m; ++k) {
              ASSERT_EQ(sortedKey[k], fullKey[k]) << where << ", position " << k;
              if (fullKey[k] != 0) {
                ASSERT_EQ(sortedComp[k], fullComp[k]) << where << ", position " << k;
              }
            }
          }
        }
      }
    }
  }
}

// Up to 20 large keys, pairwise distinct or but for one tied pair (whose
// order is the sort's), among smaller keys and zeros: parts of the sort come
// to hold one large key or a few. Through the plain arrays with any m up to
// their number, and through the counts with m = their number, the leading
// keys and companions match the literal sort, and the plain arrays keep
// their multiset.
TEST(MinerCondSort, DistinctLargeKeysMatchTheFullSort) {
  std::mt19937 rng(6161);
  ConditionalCounts counts;
  for (int round = 0; round < 3000; ++round) {
    const auto n = static_cast<int32_t>(1 + rng() % (round % 10 == 0 ? 5000 : 300));
    const int32_t live = 1 + static_cast<int32_t>(rng() % n);  // positions live.. stay 0
    const int32_t threshold = 2 + static_cast<int32_t>(rng() % 5);
    Ints values(40);
    std::iota(values.begin(), values.end(), threshold);
    std::shuffle(values.begin(), values.end(), rng);
    const auto large = std::min(live, static_cast<int32_t>(rng() % 21));
    const bool onePairTies = round % 3 == 0 && large >= 2;
    if (onePairTies) values[rng() % (large - 1) + 1] = values[0];
    Ints places(static_cast<size_t>(live));
    std::iota(places.begin(), places.end(), 0);
    std::shuffle(places.begin(), places.end(), rng);
    Ints key(static_cast<size_t>(n), 0);
    const int32_t smallPercent = static_cast<int32_t>(rng() % 100);
    for (int32_t k = 0; k < live; ++k) {
      if (k < large)
        key[places[k]] = values[k];
      else if (static_cast<int32_t>(rng() % 100) < smallPercent)
        key[places[k]] = 1 + static_cast<int32_t>(rng() % (threshold - 1));
    }
    Ints comp(static_cast<size_t>(n));
    std::iota(comp.begin(), comp.end(), 0);
    Ints fullKey = key, fullComp = comp;
    q_sortD(fullKey.data(), fullComp.data(), 0, n - 1, n);
    const std::string where = "round " + std::to_string(round) + (onePairTies ? ", one pair ties" : "");

    const int32_t m = round % 2 == 0 ? large : static_cast<int32_t>(rng() % (large + 1));
    Ints sortedKey = key, sortedComp = comp;
    sortLeadingDescending(sortedKey.data(), sortedComp.data(), n, m, threshold);
    for (int32_t k = 0; k < m; ++k) {
      ASSERT_EQ(sortedKey[k], fullKey[k]) << where << ", position " << k;
      ASSERT_EQ(sortedComp[k], fullComp[k]) << where << ", position " << k;
    }
    std::sort(sortedKey.begin(), sortedKey.end());
    Ints keys = key;
    std::sort(keys.begin(), keys.end());
    ASSERT_EQ(sortedKey, keys) << where;

    counts.reset(n);
    for (int32_t k = 0; k < n; ++k) {
      if (key[k] == 0) continue;
      counts.add(k, key[k]);
      if (key[k] >= threshold) counts.record(k);
    }
    counts.sortLeading(large);
    for (int32_t k = 0; k < large; ++k) {
      ASSERT_EQ(counts.count(k), fullKey[k]) << where << ", counts, position " << k;
      ASSERT_EQ(counts.companion(k), fullComp[k]) << where << ", counts, position " << k;
    }
    counts.clear();
  }
}

}  // namespace
}  // namespace skarnel
