#include "engine/stream/batch_tree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "engine/base/worker_pool.h"
#include "support/batch_fixture.h"
#include "support/files.h"

namespace skarnel {
namespace {

using testing::bruteForceCount;
using testing::makeBatchTree;
using testing::makeBlock;
using testing::Transactions;

// "item:count(children)" for every child of `node`, in child order.
std::string render(const FPTree& tree, int32_t node) {
  std::string text;
  for (int32_t c = tree.node(node).children; c != kNoNode; c = tree.node(c).nextSibling) {
    if (!text.empty()) text += ' ';
    text += std::to_string(tree.node(c).item) + ':' + std::to_string(tree.node(c).count);
    if (tree.node(c).children != kNoNode) text += '(' + render(tree, c) + ')';
  }
  return text;
}

// The chain of rank r as "item/parent item" per node ("root" for the root).
std::string renderChain(const FPTree& tree, int32_t r) {
  std::string text;
  for (int32_t n = tree.chain(r); n != kNoNode; n = tree.node(n).nodeLink) {
    if (!text.empty()) text += ' ';
    const int32_t p = tree.up(n).parent;
    text += std::to_string(tree.node(n).item) + '/' +
            (p == FPTree::root ? std::string("root") : std::to_string(tree.node(p).item));
  }
  return text;
}

// The example batch: item counts 2, 3, 3, 1 for items 0..3.
const Transactions kExample = {{0, 1, 2}, {1, 2}, {2, 3}, {0, 1}};

TEST(BatchTreeTest, ExampleRanksMapAndTree) {
  const TransactionBlock block = makeBlock(4, kExample);
  const BatchTree bt = makeBatchTree(block, 4);
  EXPECT_EQ(bt.pass.support1, (std::vector<int32_t>{3, 3, 2, 1}));
  EXPECT_EQ(bt.pass.largeItem1, (std::vector<int32_t>{2, 1, 0, 3}));
  EXPECT_EQ(bt.pass.rankOf, (std::vector<int32_t>{2, 1, 0, 3}));
  EXPECT_EQ(bt.tree.headerSize(), 4);
  EXPECT_EQ(render(bt.tree, FPTree::root), "2:3(1:2(0:1) 3:1) 1:1(0:1)");
  EXPECT_EQ(renderChain(bt.tree, 0), "2/root");
  EXPECT_EQ(renderChain(bt.tree, 1), "1/2 1/root");
  EXPECT_EQ(renderChain(bt.tree, 2), "0/1 0/1");
  EXPECT_EQ(renderChain(bt.tree, 3), "3/2");
  // The two item-0 nodes: under the item-1 node below item 2, then under the root's item 1.
  const int32_t first0 = bt.tree.chain(2);
  const int32_t second0 = bt.tree.node(first0).nodeLink;
  EXPECT_EQ(bt.tree.up(first0).parent, bt.tree.chain(1));
  EXPECT_EQ(bt.tree.up(second0).parent, bt.tree.node(bt.tree.chain(1)).nodeLink);
}

TEST(BatchTreeTest, ItemOrderWithinTransactionsDoesNotMatter) {
  const TransactionBlock block = makeBlock(4, {{2, 0, 1}, {1, 0, 2}, {0, 1}});
  const BatchTree bt = makeBatchTree(block, 4);
  EXPECT_EQ(render(bt.tree, FPTree::root), "0:3(1:3(2:2))");
}

TEST(BatchTreeTest, AbsentItemHasRankAfterPresentOnesAndNoNode) {
  const TransactionBlock block = makeBlock(5, {{1, 3}, {3}, {1, 3, 4}});
  const BatchTree bt = makeBatchTree(block, 5);
  for (int32_t absent : {0, 2}) {
    SCOPED_TRACE(absent);
    const int32_t r = bt.pass.rankOf[absent];
    EXPECT_GE(r, 3);
    EXPECT_EQ(bt.pass.largeItem1[r], absent);
    EXPECT_EQ(bt.tree.chain(r), kNoNode);
  }
}

// With N = 1 the size-1 result stops after the two items of count 3
// (numLarge0 = 2): every rank still has its chain, and items 0 and 3 are
// inserted and counted.
TEST(BatchTreeTest, EveryRankHasAChainWhenNumLargeIsBelowNumItem) {
  const TransactionBlock block = makeBlock(4, kExample);
  const BatchTree bt = makeBatchTree(block, 1);
  ASSERT_EQ(bt.pass.numLarge0, 2);
  EXPECT_EQ(bt.tree.headerSize(), 4);
  EXPECT_EQ(render(bt.tree, FPTree::root), "2:3(1:2(0:1) 3:1) 1:1(0:1)");
  const std::vector<int32_t> a{0, 3}, b{0, 1}, c{3, 2};
  const std::vector<std::span<const int32_t>> queries{a, b, c};
  EXPECT_EQ(buildTreeSet(bt, queries, 2), (std::vector<int32_t>{0, 2, 1}));
}

struct CountRow {
  const char* name;
  int32_t size;
  std::vector<std::vector<int32_t>> itemsets;
  std::vector<int32_t> counts;
};

TEST(BatchTreeTest, ExampleCountingTable) {
  const std::vector<CountRow> rows = {
      {"single items", 1, {{2}, {0}, {3}}, {3, 2, 1}},
      {"{1,2}: anchor 1, second chain node adds 0", 2, {{1, 2}}, {2}},
      {"{0,1}: both item-0 nodes", 2, {{0, 1}}, {2}},
      {"{0,3}: item-3 node lacks item 0", 2, {{0, 3}}, {0}},
      {"{0,1,2}: only the first item-0 node", 3, {{0, 1, 2}}, {1}},
      {"{2,1}: anchor found at position 1", 2, {{2, 1}}, {2}},
  };
  const BatchTree bt = makeBatchTree(makeBlock(4, kExample), 4);
  for (const CountRow& row : rows) {
    SCOPED_TRACE(row.name);
    std::vector<std::span<const int32_t>> queries(row.itemsets.begin(), row.itemsets.end());
    EXPECT_EQ(buildTreeSet(bt, queries, row.size), row.counts);
    EXPECT_EQ(literal::buildTreeSet(bt, queries, row.size), row.counts);
  }
}

TEST(BatchTreeTest, LiteralWalkPieces) {
  const BatchTree bt = makeBatchTree(makeBlock(4, kExample), 4);
  const std::vector<int32_t> itemset{1, 2};
  // The item-1 node under the root: item 2 is missing above it, its subtree
  // (one item-0 node) is searched and gives 0.
  const int32_t under2 = bt.tree.chain(1);
  const int32_t underRoot = bt.tree.node(under2).nodeLink;
  std::vector<int32_t> marks{1, 0};
  EXPECT_EQ(literal::doNode(bt.tree, under2, itemset, marks), 2);
  EXPECT_EQ(marks, (std::vector<int32_t>{1, 1}));
  marks = {1, 0};
  EXPECT_EQ(literal::doNode(bt.tree, underRoot, itemset, marks), 0);
  EXPECT_EQ(marks, (std::vector<int32_t>{1, 0}));
  EXPECT_EQ(literal::exploreChild(bt.tree, underRoot, itemset, marks), 0);

  const std::vector<int32_t> triple{4, 7, 4};
  std::vector<int32_t> flags{0, 0, 0};
  EXPECT_EQ(literal::isContainOneItem(4, triple, flags), 1);
  EXPECT_EQ(flags, (std::vector<int32_t>{1, 0, 0}));
  EXPECT_EQ(literal::isContainOneItem(5, triple, flags), 0);
  EXPECT_EQ(flags, (std::vector<int32_t>{1, 0, 0}));
}

TEST(BatchTreeTest, ItemAbsentFromBatchGivesZero) {
  const BatchTree bt = makeBatchTree(makeBlock(6, kExample), 6);
  const std::vector<int32_t> a{5}, b{1, 5}, c{4, 5, 2}, d{4, 2};
  const std::vector<std::span<const int32_t>> singles{a};
  EXPECT_EQ(buildTreeSet(bt, singles, 1), (std::vector<int32_t>{0}));
  for (const auto& q : {b, c, d}) {
    const std::vector<std::span<const int32_t>> queries{q};
    const auto size = static_cast<int32_t>(q.size());
    EXPECT_EQ(buildTreeSet(bt, queries, size), (std::vector<int32_t>{0}));
    EXPECT_EQ(literal::buildTreeSet(bt, queries, size), (std::vector<int32_t>{0}));
  }
}

// The counts of `itemsets` (each of `size` items) in `bt` by every way of
// counting, on this thread and spread over helpers (down to a part per
// anchor) and through `carried` (the same tree, its tables made ahead and
// moved), equal the brute-force count over `transactions` and, with
// `literalToo`, the literal walk.
void expectEveryWayCounts(const BatchTree& bt, const BatchTree& carried, const Transactions& transactions,
                          const std::vector<std::vector<int32_t>>& itemsets, int32_t size, bool literalToo,
                          const std::string& where) {
  WorkerPool helpers(3);
  const std::vector<std::span<const int32_t>> queries(itemsets.begin(), itemsets.end());
  const std::vector<int32_t> fast = buildTreeSet(bt, queries, size);
  ASSERT_EQ(fast.size(), itemsets.size());
  for (CountingWay way : {CountingWay::kWalk, CountingWay::kMark, CountingWay::kEnumerate, CountingWay::kPaths})
    ASSERT_EQ(buildTreeSet(bt, queries, size, way), fast) << where << " size " << size;
  for (CountingWay way :
       {CountingWay::kCheaper, CountingWay::kWalk, CountingWay::kMark, CountingWay::kEnumerate, CountingWay::kPaths})
    ASSERT_EQ(buildTreeSet(bt, queries, size, way, {&helpers, 0}), fast) << where << " size " << size << ", spread";
  ASSERT_EQ(buildTreeSet(bt, queries, size, CountingWay::kCheaper, {&helpers}), fast)
      << where << " size " << size << ", spread by cost";
  ASSERT_EQ(buildTreeSet(carried, queries, size, CountingWay::kCheaper, {&helpers}), fast)
      << where << " size " << size << ", tables made ahead";
  std::vector<int32_t> slow;
  if (literalToo) slow = literal::buildTreeSet(bt, queries, size);
  for (size_t i = 0; i < itemsets.size(); ++i) {
    SCOPED_TRACE(::testing::Message() << where << " size " << size << " query " << i);
    EXPECT_EQ(fast[i], bruteForceCount(transactions, itemsets[i]));
    if (literalToo) {
      EXPECT_EQ(slow[i], fast[i]);
    }
  }
}

// Random batches over `numItem` items, of which only `present` occur; queries
// of sizes 1..5, half drawn from a transaction, half from the whole universe,
// shuffled. The tree's counts must equal the brute-force count and the
// literal walk.
struct RandomCase {
  const char* name;
  int32_t numItem;
  int32_t present;
  int32_t transactions;
  int32_t maxLength;
  int32_t N;
  int32_t queriesPerSize;
  bool literalToo;
};

void checkRandomBatches(const RandomCase& rc, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<int32_t> universe(static_cast<size_t>(rc.numItem));
  std::iota(universe.begin(), universe.end(), 0);
  std::shuffle(universe.begin(), universe.end(), rng);
  const std::vector<int32_t> pool(universe.begin(), universe.begin() + rc.present);

  Transactions transactions;
  std::uniform_int_distribution<int32_t> length(1, rc.maxLength);
  // A skew makes the supports differ and tie in places.
  std::geometric_distribution<int32_t> skewed(4.0 / rc.present);
  for (int32_t t = 0; t < rc.transactions; ++t) {
    std::vector<int32_t> items;
    const int32_t want = std::min(length(rng), rc.present);
    while (static_cast<int32_t>(items.size()) < want) {
      const int32_t item = pool[static_cast<size_t>(skewed(rng) % rc.present)];
      if (std::find(items.begin(), items.end(), item) == items.end()) items.push_back(item);
    }
    transactions.push_back(items);
  }
  const TransactionBlock block = makeBlock(rc.numItem, transactions);
  const BatchTree bt = makeBatchTree(block, rc.N, 5);
  // The same tree with its counting tables made once, then moved, as a
  // batch made ahead carries them to the window: every size reads them.
  BatchTree ahead = makeBatchTree(block, rc.N, 5);
  withTables(ahead);
  const BatchTree carried = std::move(ahead);
  if (rc.N < rc.numItem) {
    ASSERT_LT(bt.pass.numLarge0, rc.numItem) << rc.name;
  }

  std::uniform_int_distribution<size_t> anyTransaction(0, transactions.size() - 1);
  std::uniform_int_distribution<int32_t> anyItem(0, rc.numItem - 1);
  for (int32_t size = 1; size <= 5; ++size) {
    std::vector<std::vector<int32_t>> itemsets;
    for (int32_t q = 0; q < rc.queriesPerSize; ++q) {
      std::vector<int32_t> items;
      if (q % 2 == 0) {
        std::vector<int32_t> source = transactions[anyTransaction(rng)];
        std::shuffle(source.begin(), source.end(), rng);
        items.assign(source.begin(), source.begin() + std::min<size_t>(source.size(), size));
      }
      while (static_cast<int32_t>(items.size()) < size) {
        const int32_t item = anyItem(rng);
        if (std::find(items.begin(), items.end(), item) == items.end()) items.push_back(item);
      }
      std::shuffle(items.begin(), items.end(), rng);
      itemsets.push_back(items);
    }
    expectEveryWayCounts(bt, carried, transactions, itemsets, size, rc.literalToo,
                         std::string(rc.name) + " seed " + std::to_string(seed));
  }
}

TEST(BatchTreeTest, RandomBatchesMatchBruteForceAndLiteralWalk) {
  const std::vector<RandomCase> cases = {
      {"every item ranked in the size-1 result", 30, 24, 300, 9, 30000, 60, true},
      {"numLarge0 below numItem", 60, 50, 300, 9, 3, 60, true},
      {"dense short universe", 8, 8, 200, 6, 8, 40, true},
      {"more than 32768 items", 40000, 37000, 2500, 50, 40000, 40, true},
      {"more itemsets than one part looks up", 120, 100, 300, 8, 120, 9000, false},
  };
  for (const RandomCase& rc : cases)
    for (uint32_t seed = 1; seed <= 3; ++seed) checkRandomBatches(rc, seed);
}

// Real windows (long tails of supports, many ties, paths of hundreds of
// items): a batch of each, counted for a store-like set of itemsets of each
// size, the subsets of the transactions before the batch (most of whose
// anchors hold many of them, as a store's do). Size 6 takes the cost
// estimate that walks its chain.
struct RealWindow {
  const char* file;  // in tests/fixtures/windows
  int32_t numItem;
  int32_t before;  // transactions the itemsets are drawn from
  int32_t batch;   // transactions counted, after those
  int32_t largest;
};

TEST(BatchTreeTest, RealWindowsMatchBruteForce) {
  const RealWindow windows[] = {
      {"T10I4D100K.txt", 870, 500, 500, 6},   {"groceries.txt", 169, 2000, 2000, 5},
      {"retail.txt", 16470, 3000, 3500, 4},   {"kosarak36k.txt", 17034, 300, 300, 3},
      {"accidents10k.txt", 310, 200, 400, 3},
  };
  constexpr int32_t kItemsetsPerSize = 3000;
  for (const RealWindow& w : windows) {
    const std::string path = (e2e::fixture("windows") / w.file).string();
    const Transactions source = testing::readTransactions(path, w.numItem, 0, w.before);
    const Transactions batch = testing::readTransactions(path, w.numItem, w.before, w.batch);
    const TransactionBlock block = makeBlock(w.numItem, batch);
    const BatchTree bt = makeBatchTree(block, w.numItem, w.largest);
    BatchTree ahead = makeBatchTree(block, w.numItem, w.largest);
    withTables(ahead);
    std::mt19937 rng(11);
    std::uniform_int_distribution<size_t> anyTransaction(0, source.size() - 1);
    for (int32_t size = 2; size <= w.largest; ++size) {
      std::vector<std::vector<int32_t>> itemsets;
      for (int32_t tries = 0; tries < 20 * kItemsetsPerSize && itemsets.size() < kItemsetsPerSize; ++tries) {
        std::vector<int32_t> items = source[anyTransaction(rng)];
        if (static_cast<int32_t>(items.size()) < size) continue;
        std::shuffle(items.begin(), items.end(), rng);
        items.resize(static_cast<size_t>(size));
        itemsets.push_back(items);
      }
      ASSERT_FALSE(itemsets.empty()) << w.file << " size " << size;
      expectEveryWayCounts(bt, ahead, batch, itemsets, size, false, w.file);
    }
  }
}

// ranksOf against the pass's own ranks, sorted: every size the sorting takes
// a different way for (up to five, and past), with absent items anywhere.
TEST(BatchTreeTest, RanksOfRandomItemsetsMatchThePassSorted) {
  std::mt19937 rng(7);
  Transactions transactions;
  for (int32_t t = 0; t < 200; ++t) {
    std::vector<int32_t> items(40);
    std::iota(items.begin(), items.end(), 0);
    std::shuffle(items.begin(), items.end(), rng);
    items.resize(1 + static_cast<size_t>(t % 12));
    transactions.push_back(items);
  }
  const BatchTree bt = makeBatchTree(makeBlock(50, transactions), 50, 5);  // items 40..49 never occur
  const BatchRanks byId(bt.pass);
  std::uniform_int_distribution<int32_t> anyItem(0, 49);
  for (size_t size = 1; size <= 8; ++size) {
    for (int32_t q = 0; q < 500; ++q) {
      std::vector<int32_t> itemset;
      while (itemset.size() < size) {
        const int32_t item = anyItem(rng);
        if (std::find(itemset.begin(), itemset.end(), item) == itemset.end()) itemset.push_back(item);
      }
      std::vector<int32_t> expected;
      for (int32_t id : itemset) expected.push_back(bt.pass.rankOfItem(id));
      const bool occur = std::none_of(expected.begin(), expected.end(),
                                      [&](int32_t r) { return r == kNoRank || r >= bt.pass.headerTableSize; });
      std::sort(expected.begin(), expected.end(), std::greater<>());
      std::vector<int32_t> got(size);
      ASSERT_EQ(byId.ranksOf(itemset, got), occur) << "size " << size << " query " << q;
      if (occur) {
        ASSERT_EQ(got, expected) << "size " << size << " query " << q;
      }
    }
  }
}

// With more than 32768 items in the batch, some items that occur have ranks
// that a 16-bit rank could not hold; they are inserted and counted.
TEST(BatchTreeTest, RanksAbove32767AreCounted) {
  constexpr int32_t kItems = 33000;
  Transactions transactions;
  for (int32_t i = 0; i < kItems; ++i) transactions.push_back({i, (i + 1) % kItems});
  const BatchTree bt = makeBatchTree(makeBlock(kItems, transactions), kItems);
  int32_t high = 0;
  for (int32_t item = 0; item < kItems; ++item) {
    if (bt.pass.rankOf[item] <= 32767) continue;
    ++high;
    const std::vector<int32_t> pair{item, (item + 1) % kItems};
    const std::vector<std::span<const int32_t>> queries{pair};
    ASSERT_EQ(buildTreeSet(bt, queries, 2), (std::vector<int32_t>{1})) << item;
    ASSERT_NE(bt.tree.chain(bt.pass.rankOf[item]), kNoNode) << item;
  }
  EXPECT_GT(high, 0);
}

}  // namespace
}  // namespace skarnel
