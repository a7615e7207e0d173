// The miner on windows of real data sets, against the miner written out step
// by step: real supports have shapes (long tails, many ties, thousands of
// items) that random ranges miss. One test per window and K, so that they run
// side by side and a failure names its window.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "engine/miner/bomo.h"
#include "engine/transactions.h"
#include "support/files.h"
#include "support/miner_test_support.h"

namespace skarnel {
namespace {

struct Window {
  const char* file;  // in tests/fixtures/windows
  int32_t numItem;
  int32_t numTrans;  // of the whole data set: the miner's oldThreshold
  int64_t first;
  int32_t count;
  int32_t expectedK;
};

const Window kWindows[] = {
    {"groceries.txt", 169, 9835, 0, 980, 3},
    {"groceries.txt", 169, 9835, 3000, 980, 4},
    {"chess.txt", 75, 3196, 0, 300, 3},
    {"mushroom.txt", 119, 8124, 800, 800, 4},
    {"T10I4D100K.txt", 870, 100000, 0, 1000, 3},
    {"retail.txt", 16470, 88162, 0, 1000, 3},
    {"retail.txt", 16470, 88162, 5000, 1500, 4},
    {"kosarak36k.txt", 17034, 36682, 0, 600, 3},
    {"kosarak36k.txt", 17034, 36682, 0, 60, 4},
    {"accidents10k.txt", 310, 10000, 0, 200, 3},
    {"kosarak36k.txt", 17034, 36682, 300, 100, 4},
};

// One window mined with one K.
struct WindowRun {
  Window window;
  int32_t K;
};

std::vector<WindowRun> windowRuns() {
  std::vector<WindowRun> runs;
  for (const Window& w : kWindows)
    for (const int32_t K : {15000, 1000, 100, 10, 2, 1}) runs.push_back({w, K});
  return runs;
}

// "groceries.txt, 980 from 3000, K 10"
std::string describe(const WindowRun& r) {
  return std::string(r.window.file) + ", " + std::to_string(r.window.count) + " from " +
         std::to_string(r.window.first) + ", K " + std::to_string(r.K);
}

void PrintTo(const WindowRun& r, std::ostream* os) { *os << describe(r); }

// "groceries_980_from3000_K10"
std::string testName(const WindowRun& r) {
  const std::string file = r.window.file;
  return file.substr(0, file.find('.')) + "_" + std::to_string(r.window.count) + "_from" +
         std::to_string(r.window.first) + "_K" + std::to_string(r.K);
}

class MinerOnRealWindow : public ::testing::TestWithParam<WindowRun> {};

TEST_P(MinerOnRealWindow, MatchesTheLiteralMiner) {
  const Window& w = GetParam().window;
  const TransactionBlock block =
      readRange(e2e::fixture("windows") / w.file, w.numItem, w.first, w.count, "cannot open\n", 1);
  const int32_t N = std::min(GetParam().K, w.numItem);
  const MinerRun run = mine(block, N, w.expectedK, w.numItem, w.numTrans);
  const miner_test::LiteralMiner literal(block, N, w.expectedK, w.numItem, w.numTrans);
  miner_test::expectSameAsLiteral(run, literal, N, describe(GetParam()));
  const MinerRun cut = mine(block, N, w.expectedK, w.numItem, w.numTrans, kStoreBudgetIds, {}, MainTree::cut);
  miner_test::expectSameAsLiteral(cut, literal, N, describe(GetParam()) + ", the cut tree");
  const MinerRun bits = mine(block, N, w.expectedK, w.numItem, w.numTrans, kStoreBudgetIds, {}, MainTree::none);
  miner_test::expectSameAsLiteral(bits, literal, N, describe(GetParam()) + ", the rank bits");
}

// A caller floor of the kd-th count (the batch's candidate cut, here the
// strongest floors) keeps exactly the leading results, however early the
// lists stop storing.
TEST_P(MinerOnRealWindow, CallerFloorsKeepTheLeadingResults) {
  const Window& w = GetParam().window;
  const TransactionBlock block =
      readRange(e2e::fixture("windows") / w.file, w.numItem, w.first, w.count, "cannot open\n", 1);
  const int32_t N = std::min(GetParam().K, w.numItem);
  const miner_test::LiteralMiner literal(block, N, w.expectedK, w.numItem, w.numTrans);
  for (const int32_t kd : {1, 3, 15, 100})
    for (const auto& [name, floorOf] : miner_test::callerFloors())
      miner_test::expectFloorKeepsTheLeadingResults(block, literal, N, w.expectedK, w.numItem, w.numTrans, kd, floorOf,
                                                    describe(GetParam()) + ", kd " + std::to_string(kd) + ", " + name);
}

// Both ends of a growth in any order, on the chess window: kept where the
// floors end at or above their N-th counts, run again in the literal order
// where one does not (the same results either way, above).
TEST(MinerOnRealWindow, AnyOrderIsKeptOrUndoneByWhereTheFloorsEnd) {
  const Window& w = kWindows[2];
  const TransactionBlock block =
      readRange(e2e::fixture("windows") / w.file, w.numItem, w.first, w.count, "cannot open\n", 1);
  const miner_test::LiteralMiner literal(block, w.numItem, w.expectedK, w.numItem, w.numTrans);
  miner_test::FlooredRuns runs;
  for (const int32_t kd : {1, 3, 15, 100})
    for (const auto& [name, floorOf] : miner_test::callerFloors())
      runs +=
          miner_test::expectFloorKeepsTheLeadingResults(block, literal, w.numItem, w.expectedK, w.numItem, w.numTrans,
                                                        kd, floorOf, "chess, kd " + std::to_string(kd) + ", " + name);
  EXPECT_GT(runs.anyOrder, 0);
  EXPECT_GT(runs.undone, 0);
}

// The whole accidents file, the window the miner is timed on beside other
// miners: dense (a third of the 310 items in the average transaction), so
// the main tree's conditional counts come from its pair counts and the
// thresholds climb through the whole first sweep. With the reference run's
// K and the batch miner's, over the main tree and over the rank bits.
TEST(MinerOnDenseWindow, TheWholeAccidentsFileMatchesTheLiteralMiner) {
  const TransactionBlock block =
      readRange(e2e::fixture("windows") / "accidents10k.txt", 310, 0, 10000, "cannot open\n", 1);
  for (const int32_t K : {10, 15000}) {
    const int32_t N = std::min(K, 310);
    const miner_test::LiteralMiner literal(block, N, 3, 310, 10000);
    for (const MainTree tree : {MainTree::whole, MainTree::none, MainTree::growthOnly}) {
      const MinerRun run = mine(block, N, 3, 310, 10000, kStoreBudgetIds, {}, tree);
      miner_test::expectSameAsLiteral(
          run, literal, N, "accidents, K " + std::to_string(K) + ", tree " + std::to_string(static_cast<int>(tree)));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Windows, MinerOnRealWindow, ::testing::ValuesIn(windowRuns()),
                         [](const auto& testInfo) { return testName(testInfo.param); });

}  // namespace
}  // namespace skarnel
