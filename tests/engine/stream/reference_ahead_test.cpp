// The reference run made ahead on its own thread: what failed there is made
// again in its turn on the calling thread, and what succeeded is taken as it
// stands, after the checks of its turn.
#include "engine/stream/reference_ahead.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <new>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "engine/base/errors.h"
#include "support/test_util.h"

namespace skarnel {
namespace {

using testing::failureOf;

TransactionBlock blockFrom(int64_t first, int32_t transactions) {
  TransactionBlock block;
  block.first = first;
  block.numItem = 4;
  for (int32_t t = 0; t < transactions; ++t) {
    block.items.push_back(t % 4);
    block.offsets.push_back(static_cast<int64_t>(block.items.size()));
  }
  return block;
}

// A miner that counts its calls and notes the thread of the last one.
struct Miner {
  std::atomic<int> calls{0};
  std::thread::id lastThread;
  int failFirst = 0;  // calls that fail with "mine <n>", then succeed

  MineRange asFunction() {
    return [this](const TransactionBlock&) {
      const int call = ++calls;
      lastThread = std::this_thread::get_id();
      if (call <= failFirst) throw RunError("mine " + std::to_string(call) + "\n", 1);
      return std::vector<EntryArray>(1, EntryArray(1, ItemsetEntry{}));
    };
  }
};

TEST(ReferenceAhead, AFailedReadIsReadAgainInItsTurn) {
  struct Case {
    int readFailures;  // reads that fail before one succeeds
    std::string want;  // takeRange's failure, "" none
  };
  for (const Case& c : {Case{0, ""}, Case{1, ""}, Case{2, "read 2\n"}}) {
    SCOPED_TRACE(c.readFailures);
    std::atomic<int> reads{0};
    Miner miner;
    std::optional<ReferenceAhead> ahead = ReferenceAhead::start(
        [&] {
          const int read = ++reads;
          if (read <= c.readFailures) throw RunError("read " + std::to_string(read) + "\n", 1);
          return blockFrom(30, 5);
        },
        miner.asFunction());
    ASSERT_TRUE(ahead);
    if (!c.want.empty()) {
      EXPECT_EQ(failureOf([&] { ahead->takeRange(); }), std::make_pair(c.want, 1));
      EXPECT_EQ(miner.calls, 0);
      continue;
    }
    const TransactionBlock range = ahead->takeRange();
    EXPECT_EQ(range.first, 30);
    EXPECT_EQ(range.size(), 5);
    EXPECT_EQ(reads, std::min(c.readFailures, 1) + 1);
    // A range read only in turn was never mined ahead: it is mined here.
    bool checkedInTurn = false;
    const ReferenceMined mined = ahead->takeMined(range, [&] { checkedInTurn = true; });
    EXPECT_EQ(mined.output.size(), 1U);
    EXPECT_EQ(checkedInTurn, c.readFailures == 0);
    EXPECT_EQ(miner.calls, 1);
    EXPECT_EQ(miner.lastThread == std::this_thread::get_id(), c.readFailures > 0);
  }
}

TEST(ReferenceAhead, AFailedMiningIsMinedAgainHereAndAMadeOneIsCheckedInTurn) {
  struct Case {
    int mineFailures;
    bool turnFails;    // the checks of its turn throw
    std::string want;  // takeMined's failure, "" none
  };
  for (const Case& c : {Case{0, false, ""}, Case{0, true, "edited\n"}, Case{1, false, ""}, Case{1, true, ""},
                        Case{2, false, "mine 2\n"}}) {
    SCOPED_TRACE(std::to_string(c.mineFailures) + (c.turnFails ? " turn fails" : ""));
    Miner miner;
    miner.failFirst = c.mineFailures;
    std::optional<ReferenceAhead> ahead = ReferenceAhead::start([] { return blockFrom(0, 8); }, miner.asFunction());
    ASSERT_TRUE(ahead);
    const TransactionBlock range = ahead->takeRange();
    int turnChecks = 0;
    const auto inTurn = [&] {
      ++turnChecks;
      if (c.turnFails) throw RunError("edited\n", 1);
    };
    const auto got = failureOf([&] { ahead->takeMined(range, inTurn); });
    EXPECT_EQ(got, c.want.empty() ? std::make_pair(std::string("(no failure)"), -1) : std::make_pair(c.want, 1));
    // The checks of the turn are those of a mining made ahead; one made
    // here makes them itself.
    EXPECT_EQ(turnChecks, c.mineFailures == 0 ? 1 : 0);
    EXPECT_EQ(miner.calls, std::min(c.mineFailures, 1) + 1);
    EXPECT_EQ(miner.lastThread == std::this_thread::get_id(), c.mineFailures > 0);
  }
}

TEST(ReferenceAhead, ExhaustedMemoryAheadIsLeftForItsTurn) {
  int calls = 0;
  std::optional<ReferenceAhead> ahead = ReferenceAhead::start([] { return blockFrom(0, 3); },
                                                              [&calls](const TransactionBlock&) {
                                                                if (++calls == 1) throw std::bad_alloc();
                                                                return std::vector<EntryArray>(2);
                                                              });
  ASSERT_TRUE(ahead);
  const TransactionBlock range = ahead->takeRange();
  EXPECT_EQ(ahead->takeMined(range, [] {}).output.size(), 2U);
  EXPECT_EQ(calls, 2);
}

TEST(ReferenceAhead, DroppedUntakenOrMovedItWaitsForItsThread) {
  std::atomic<bool> mined{false};
  const auto slowMine = [&mined](const TransactionBlock&) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    mined = true;
    return std::vector<EntryArray>(1);
  };
  {
    std::optional<ReferenceAhead> ahead = ReferenceAhead::start([] { return blockFrom(0, 2); }, slowMine);
    ASSERT_TRUE(ahead);
  }
  EXPECT_TRUE(mined);
  mined = false;
  std::optional<ReferenceAhead> first = ReferenceAhead::start([] { return blockFrom(0, 2); }, slowMine);
  ASSERT_TRUE(first);
  first = ReferenceAhead::start([] { return blockFrom(7, 2); },
                                [](const TransactionBlock&) { return std::vector<EntryArray>(3); });
  EXPECT_TRUE(mined);  // the first's thread ended before it went
  const TransactionBlock range = first->takeRange();
  EXPECT_EQ(range.first, 7);
  EXPECT_EQ(first->takeMined(range, [] {}).output.size(), 3U);
}

TEST(ReferenceAhead, CpuLessNeverGoesBelowZero) {
  struct Case {
    CpuTimes a, b, want;
  };
  for (const Case& c : {Case{{1.5F, 0.25F}, {0.5F, 0.25F}, {1.0F, 0.0F}},
                        Case{{0.1F, 0.2F}, {0.3F, 0.1F}, {0.0F, 0.1F}}, Case{{0, 0}, {0, 0}, {0, 0}}}) {
    const CpuTimes got = cpuLess(c.a, c.b);
    EXPECT_FLOAT_EQ(got.user, c.want.user);
    EXPECT_FLOAT_EQ(got.system, c.want.system);
  }
}

}  // namespace
}  // namespace skarnel
