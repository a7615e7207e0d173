// The miner on windows of real data sets, against the miner written out
// literally: real supports have shapes (long tails, many ties, thousands of
// items) that random ranges miss.
#include <gtest/gtest.h>

#include <string>

#include "support/e2e_util.h"
#include "engine/miner/bomo.h"
#include "support/miner_test_support.h"
#include "engine/transactions.h"

namespace skarnel {
namespace {

// A slice of one data set: count transactions from position first on. numItem and numTrans
// describe the full set, so the block is mined under the full set's oldThreshold although it holds
// fewer transactions.
struct Window {
  const char* file;  // in tests/fixtures/windows
  int32_t numItem;
  int32_t numTrans;  // of the whole data set: the miner's oldThreshold
  int64_t first;
  int32_t count;
  int32_t expectedK;
};

// The two kosarak windows start at the same transaction and differ in length and depth: 600
// transactions at expectedK 3, 60 at expectedK 4.
const Window kWindows[] = {
    {"groceries.txt", 169, 9835, 0, 980, 3},     {"groceries.txt", 169, 9835, 3000, 980, 4},
    {"chess.txt", 75, 3196, 0, 300, 3},          {"mushroom.txt", 119, 8124, 800, 800, 4},
    {"T10I4D100K.txt", 870, 100000, 0, 1000, 3}, {"retail.txt", 16470, 88162, 0, 1000, 3},
    {"retail.txt", 16470, 88162, 5000, 1500, 4}, {"kosarak36k.txt", 17034, 36682, 0, 600, 3},
    {"kosarak36k.txt", 17034, 36682, 0, 60, 4},
    {"accidents10k.txt", 310, 10000, 0, 200, 3},
};

TEST(MinerRealData, WindowsMatchTheLiteralMiner) {
  for (const Window& w : kWindows) {
    const TransactionBlock block =
        readRange(e2e::fixture("windows") / w.file, w.numItem, w.first, w.count, "cannot open\n", 1);
    for (const int32_t K : {15000, 1000, 100, 10, 2, 1}) {
      // N cannot exceed the number of items. With the 75 items of chess.txt, K of 15000, 1000 and
      // 100 all run as N = 75, while retail.txt with 16470 items keeps N = 15000.
      const int32_t N = std::min(K, w.numItem);
      const std::string where = std::string(w.file) + " from " + std::to_string(w.first) + ", K " + std::to_string(K);
      const MinerRun run = mine(block, N, w.expectedK, w.numItem, w.numTrans);
      const miner_test::LiteralMiner literal(block, N, w.expectedK, w.numItem, w.numTrans);
      EXPECT_EQ(run.thresholds.thresholdK, literal.thresholdK()) << where;
      // Lists are indexed from 1, and the bound is the realK the run itself settled on, not the
      // expectedK passed in.
      for (int32_t d = 1; d < run.firstPass.realK; ++d) {
        const LargeItemsetList& list = run.lists.list(d);
        EXPECT_EQ(static_cast<size_t>(list.numLarge()), literal.list(d).size()) << where << ", d " << d;
        const auto walked = miner_test::LiteralMiner::literalCut(literal.list(d), N);
        const std::vector<LargeItemsetNode> cut = list.cut();
        // Must end the test on a mismatch, since the loop below indexes walked by the size of cut.
        ASSERT_EQ(cut.size(), walked.size()) << where << ", d " << d;
        for (size_t k = 0; k < cut.size(); ++k) {
          EXPECT_EQ(cut[k].count, walked[k]->count) << where << ", d " << d << ", node " << k;
          EXPECT_TRUE(std::equal(walked[k]->items.begin(), walked[k]->items.end(), cut[k].items.begin()))
              << where << ", d " << d << ", node " << k;
        }
      }
    }
  }
}

}  // namespace
}  // namespace skarnel
