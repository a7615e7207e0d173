/*
 * Checks which slice of the transaction stream the reference run covers, and that the slice
 * collected while streaming equals the one read straight from the file. The first test feeds
 * hand-computed parameters to referenceRange and transactionsNeeded. The second writes random
 * files, passes a reader's blocks in stream order to a ReferenceKeeper and compares what it
 * releases, field by field, with readRange.
 */
#include "engine/stream/reference_range.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "support/files.h"

namespace skarnel {
namespace {

Params paramsOf(int32_t noOfTransRead, int32_t R, int32_t noOfBatch) {
  Params p;
  p.noOfTransRead = noOfTransRead;
  p.R = R;
  p.noOfBatch = noOfBatch;
  return p;
}

TEST(ReferenceRange, EndsAtTheLastTransactionReadOrStartsAtTheFirst) {
  struct Row {
    int32_t noOfTransRead, R, noOfBatch;
    int64_t first, count, needed;
  };
  // The count is R * noOfBatch, and first is noOfTransRead minus that, or 0 where this is
  // negative: 8000 - 800 * 4 = 4800, while 20 - 10 * 3 gives 0. The number needed is the larger of
  // noOfTransRead and first + count.
  const Row rows[] = {
      {8000, 800, 4, 4800, 3200, 8000},
      {2500, 1000, 2, 500, 2000, 2500},  // the trailing 500 are in no batch
      {30, 10, 3, 0, 30, 30},
      {20, 10, 3, 0, 30, 30},  // reaches past noOfTransRead
      {0, 5, 2, 0, 10, 10},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.noOfTransRead) + " read, R " + std::to_string(row.R));
    const Params p = paramsOf(row.noOfTransRead, row.R, row.noOfBatch);
    EXPECT_EQ(referenceRange(p).first, row.first);
    EXPECT_EQ(referenceRange(p).count, row.count);
    EXPECT_EQ(transactionsNeeded(p), row.needed);
  }
}

// The kept range against the range read anew from the file, for random
// streams cut into random blocks.
TEST(ReferenceRange, KeptFromTheBlocksAsReadFromTheFile) {
  std::mt19937 random(4242);
  e2e::TempDir dir;
  const std::string path = (dir / "data.txt").string();
  const int32_t numItem = 12;
  for (int run = 0; run < 200; ++run) {
    const int32_t total = std::uniform_int_distribution<int32_t>(1, 120)(random);
    std::string text;
    for (int32_t t = 0; t < total; ++t) {
      const int32_t length = std::uniform_int_distribution<int32_t>(1, numItem)(random);
      text += std::to_string(length);
      for (int32_t id = 0; id < length; ++id) {
        text += ' ';
        // 5 and 12 share no factor, so the ids of one line are distinct: for t = 1 they run 1, 6,
        // 11, 4 and so on.
        text += std::to_string((id * 5 + t) % numItem);
      }
      text += "\n";
    }
    dir.write("data.txt", text);
    const int64_t first = std::uniform_int_distribution<int64_t>(0, total - 1)(random);
    const int64_t count = std::uniform_int_distribution<int64_t>(1, total - first)(random);
    ReferenceKeeper keeper({first, count}, numItem);
    TransactionReader reader(path, numItem, "cannot open\n", 1);
    // Reading starts at the file's first transaction and may stop past the range, so the keeper
    // has to trim what it is given at both ends.
    while (reader.position() < first + count)
      keeper.take(reader.readAvailable(std::uniform_int_distribution<int32_t>(1, 17)(random)));
    const TransactionBlock kept = keeper.release();
    const TransactionBlock want = readRange(path, numItem, first, static_cast<int32_t>(count), "cannot open\n", 1);
    SCOPED_TRACE("run " + std::to_string(run));
    EXPECT_EQ(kept.first, want.first);
    EXPECT_EQ(kept.longestBefore, want.longestBefore);
    EXPECT_EQ(kept.numItem, want.numItem);
    EXPECT_EQ(kept.items, want.items);
    EXPECT_EQ(kept.offsets, want.offsets);
  }
}

}  // namespace
}  // namespace skarnel
