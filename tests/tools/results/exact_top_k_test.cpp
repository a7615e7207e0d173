/*
 * Compares exactTopK with a deliberately simple count that shares none of its logic. allItemsets
 * counts every subset, topKOf ranks those counts, and expectTopK holds both results against each
 * other for each size from 1 up. Hand-made edge cases, random windows and real data sets all go
 * through these helpers. A last test covers compareWithExact, which scores a result list against
 * the exact one.
 */
#include "tools/results/exact_top_k.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <ostream>
#include <random>
#include <string>

#include "support/batch_fixture.h"
#include "support/files.h"
#include "support/miner_test_support.h"

namespace skarnel::tools {
namespace {

using Items = std::vector<int32_t>;
using Counts = std::map<Items, int32_t>;

// Every itemset of `size` items that occurs in `ts`, with its count: every
// subset of every transaction, counted one by one.
Counts allItemsets(const testing::Transactions& ts, int32_t size) {
  Counts counts;
  // Each transaction is copied, so sorting it leaves the caller's data alone. Sorting gives an
  // itemset one key whatever its order in the input: {1, 0} and {0, 1} both count as {0, 1}.
  for (testing::Transactions::value_type t : ts) {
    std::sort(t.begin(), t.end());
    Items subset;
    // Extends `subset` only with items at later positions, so each choice of positions is reached
    // once: {0, 1, 2} at size 2 gives {0, 1}, {0, 2}, {1, 2}. Items within a transaction must be
    // distinct, or a repeated one would count an itemset twice. A transaction shorter than `size`
    // adds nothing.
    std::function<void(size_t)> pick = [&](size_t from) {
      if (static_cast<int32_t>(subset.size()) == size) {
        ++counts[subset];
        return;
      }
      for (size_t i = from; i < t.size(); ++i) {
        subset.push_back(t[i]);
        pick(i + 1);
        subset.pop_back();
      }
    };
    pick(0);
  }
  return counts;
}

// The top K of `counts` by a full sort of all counts: every itemset at or above
// the K-th largest, by count descending, then items ascending (`counts` is
// ordered by items).
ExactSize topKOf(const Counts& counts, int32_t K, int32_t size) {
  std::vector<int32_t> sorted;
  for (const auto& [items, count] : counts) sorted.push_back(count);
  std::sort(sorted.rbegin(), sorted.rend());
  ExactSize top;
  // Pair counts 2, 2, 1 with K 1 give a K-th count of 2, and both pairs at 2 are kept, so the list
  // can be longer than K. Counts 2, 1, 1 with K 5 give 0, and all three itemsets are kept.
  top.kthCount = static_cast<int32_t>(sorted.size()) >= K ? sorted[K - 1] : 0;
  for (const auto& [items, count] : counts)
    if (count >= std::max(top.kthCount, 1))
      top.itemsets.push_back({.items = items, .count = count, .size = entrySize(size)});
  // The sort must be stable: entries arrive in the map's item order, and equal counts have to keep
  // it.
  std::stable_sort(top.itemsets.begin(), top.itemsets.end(),
                   [](const ItemsetEntry& a, const ItemsetEntry& b) { return a.count > b.count; });
  return top;
}

void expectSame(const ExactSize& got, const ExactSize& want, const std::string& what) {
  EXPECT_EQ(got.kthCount, want.kthCount) << what;
  // Stops here on a length mismatch, since the loop below indexes both lists by the same position.
  ASSERT_EQ(got.itemsets.size(), want.itemsets.size()) << what;
  for (size_t i = 0; i < want.itemsets.size(); ++i) {
    EXPECT_EQ(got.itemsets[i].items, want.itemsets[i].items) << what << " #" << i;
    EXPECT_EQ(got.itemsets[i].count, want.itemsets[i].count) << what << " #" << i;
    EXPECT_EQ(got.itemsets[i].size, want.itemsets[i].size) << what << " #" << i;
  }
}

void expectTopK(const testing::Transactions& ts, int32_t numItem, int32_t K, int32_t sizes, const std::string& what) {
  // The result holds one entry per size, with size s at index s - 1.
  const std::vector<ExactSize> got = exactTopK(testing::makeBlock(numItem, ts), K, sizes);
  ASSERT_EQ(got.size(), static_cast<size_t>(sizes)) << what;
  for (int32_t s = 1; s <= sizes; ++s)
    expectSame(got[s - 1], topKOf(allItemsets(ts, s), K, s), what + " size " + std::to_string(s));
}

TEST(ExactTopK, CasesAtTheEdges) {
  const struct {
    const char* what;
    testing::Transactions ts;
    int32_t K;
  } cases[] = {
      // items 0..3 each twice, pairs {0,1} and {2,3} twice: ties at the K-th count
      {"ties at the K-th count", {{0, 1}, {0, 1}, {2, 3}, {2, 3}, {0, 2}}, 1},
      {"three pairs only, K 5", {{0, 1, 2}, {0, 1}}, 5},
      {"K above every size's itemsets", {{0, 1, 2, 3}}, 50},
      {"sizes above the longest transaction", {{4}, {4, 5}, {5}}, 2},
      {"one item", {{3}}, 1},
  };
  for (const auto& c : cases) expectTopK(c.ts, 6, c.K, 4, c.what);
}

TEST(ExactTopK, MatchesBruteForceOnRandomWindows) {
  std::mt19937 rng(20261224);
  for (int round = 0; round < 300; ++round) {
    const int32_t numItem = std::uniform_int_distribution<int32_t>(1, 12)(rng);
    const int32_t count = std::uniform_int_distribution<int32_t>(1, 60)(rng);
    // Every third round allows K up to 80, well above the at most 12 single items, so lists
    // shorter than K are met often.
    const int32_t K = std::uniform_int_distribution<int32_t>(1, round % 3 == 0 ? 80 : 12)(rng);
    const testing::Transactions ts = miner_test::randomTransactions(rng, numItem, count, 7);
    expectTopK(ts, numItem, K, 4, "round " + std::to_string(round) + " K " + std::to_string(K));
    // Stops at the first failing round, whose number and K are in the message.
    if (::testing::Test::HasFailure()) return;
  }
}

// The leading `count` transactions of a file in tests/fixtures/windows.
struct RealWindow {
  const char* file;
  int32_t numItem, count, K, sizes;
};

// GoogleTest finds this by argument lookup and prints a failing parameter with it instead of its
// raw bytes.
void PrintTo(const RealWindow& w, std::ostream* os) { *os << w.file << ", " << w.count << " transactions"; }

class ExactTopKOnRealWindow : public ::testing::TestWithParam<RealWindow> {};

TEST_P(ExactTopKOnRealWindow, MatchesAnIndependentCount) {
  const RealWindow& w = GetParam();
  const testing::Transactions ts =
      testing::readTransactions((e2e::fixture("windows") / w.file).string(), w.numItem, 0, w.count);
  expectTopK(ts, w.numItem, w.K, w.sizes, w.file);
}

INSTANTIATE_TEST_SUITE_P(Windows, ExactTopKOnRealWindow,
                         ::testing::Values(RealWindow{"groceries.txt", 169, 4000, 10, 4},
                                           RealWindow{"retail.txt", 16470, 1500, 25, 3},
                                           RealWindow{"mushroom.txt", 119, 400, 100, 3},
                                           RealWindow{"chess.txt", 75, 150, 10, 3}),
                         [](const auto& testInfo) {
                           // Test names may hold only letters, digits and underscores, so the
                           // extension is cut. They must also be unique: a second row for the same
                           // file would need another naming scheme.
                           const std::string file = testInfo.param.file;
                           return file.substr(0, file.find('.'));
                         });

TEST(ExactTopK, FindsTheMushroomPairTheLengthRuleMisses) {
  // The whole mushroom data set: the pair {85, 89} with 7288 is among the true
  // top 10 pairs, though the reference run leaves it out.
  const std::filesystem::path path = std::filesystem::path(SKARNEL_EXAMPLES) / "mushroom.txt";
  const testing::Transactions ts = testing::readTransactions(path.string(), 119, 0, 8124);
  const std::vector<ExactSize> top = exactTopK(testing::makeBlock(119, ts), 10, 2);
  expectSame(top[1], topKOf(allItemsets(ts, 2), 10, 2), "mushroom pairs");
  const Items pair{85, 89};
  const auto found = std::find_if(top[1].itemsets.begin(), top[1].itemsets.end(),
                                  [&](const ItemsetEntry& e) { return e.items == pair; });
  // Must stay fatal, because the next line dereferences `found`.
  ASSERT_NE(found, top[1].itemsets.end());
  EXPECT_EQ(found->count, 7288);
}

TEST(ExactTopK, ComparisonCountsItemsNotCounts) {
  ExactSize exact;
  exact.itemsets = {{.items = {1, 2}, .count = 5, .size = 2},
                    {.items = {0, 3}, .count = 4, .size = 2},
                    {.items = {2, 4}, .count = 4, .size = 2}};
  // {0, 3} matches by its items although its count is 9 instead of 4. {1, 5} is the one false
  // positive; {1, 2} and {2, 4} are absent from the list and make two false negatives.
  const EntryArray list = {{.items = {0, 3}, .count = 9, .size = 2}, {.items = {1, 5}, .count = 4, .size = 2}};
  const ExactComparison c = compareWithExact(list, exact);
  EXPECT_EQ(c.falsePositives, 1);
  EXPECT_EQ(c.falseNegatives, 2);
}

}  // namespace
}  // namespace skarnel::tools
