// Writers that end in any order, on any thread, write the log of the writers run
// one after another, up to the first that failed.
#include "engine/base/ordered_logs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "support/captured_log.h"

namespace skarnel {
namespace {

// Writer k's lines: "k.0" .. "k.(lines-1)", to both streams and one to each.
void writeLinesOf(Log& log, size_t k, int lines) {
  for (int i = 0; i < lines; ++i) log.both("%zu.%d\n", k, i);
  log.out("out %zu\n", k);
  log.debug("debug %zu\n", k);
}

// What `stream` ("out" or "debug") holds after writers 0..upTo wrote in order.
std::string expected(const char* stream, size_t writers, int lines, size_t upTo) {
  std::string text;
  for (size_t k = 0; k < writers && k <= upTo; ++k) {
    for (int i = 0; i < lines; ++i) text += std::to_string(k) + "." + std::to_string(i) + "\n";
    text += std::string(stream) + " " + std::to_string(k) + "\n";
  }
  return text;
}

// Every order of ending three writers, each written in full just before it
// ends, with and without a failed writer: the streams are those of the writers
// in order, up to and including the failed one.
TEST(OrderedLogs, AnyOrderOfEndingWritesTheWritersInOrder) {
  std::vector<size_t> order{0, 1, 2};
  do {
    for (size_t failed : {size_t{0}, size_t{1}, size_t{2}, size_t{3}}) {
      testing::CapturedLog captured;
      captured.log().out("before\n");
      {
        OrderedLogs logs(captured.log(), 3);
        for (size_t k : order) {
          writeLinesOf(logs.log(k), k, 2);
          logs.end(k, k == failed);
        }
      }
      const std::string what = "order " + std::to_string(order[0]) + std::to_string(order[1]) +
                               std::to_string(order[2]) + ", failed " + std::to_string(failed);
      EXPECT_EQ(captured.out(), "before\n" + expected("out", 3, 2, failed)) << what;
      EXPECT_EQ(captured.debug(), expected("debug", 3, 2, failed)) << what;
    }
  } while (std::next_permutation(order.begin(), order.end()));
}

// Once the writers before it have ended, a writer writes straight through: what
// it held goes out at its next line.
TEST(OrderedLogs, AWriterWritesThroughOnceItsTurnCame) {
  testing::CapturedLog captured;
  OrderedLogs logs(captured.log(), 2);
  logs.log(1).out("second\n");
  EXPECT_EQ(captured.out(), "");
  logs.log(0).out("first\n");
  EXPECT_EQ(captured.out(), "first\n");
  logs.end(0, false);
  logs.log(1).out("more\n");
  EXPECT_EQ(captured.out(), "first\nsecond\nmore\n");
  logs.end(1, false);
  EXPECT_EQ(captured.out(), "first\nsecond\nmore\n");
}

// Writers on threads of their own, writing while others end.
TEST(OrderedLogs, WritersOnThreadsWriteInOrder) {
  constexpr size_t kWriters = 6;
  constexpr int kLines = 300;
  for (int round = 0; round < 20; ++round) {
    testing::CapturedLog captured;
    OrderedLogs logs(captured.log(), kWriters);
    {
      std::vector<std::jthread> threads;
      for (size_t k = 0; k < kWriters; ++k)
        threads.emplace_back([&logs, k] {
          writeLinesOf(logs.log(k), k, kLines);
          logs.end(k, false);
        });
    }
    ASSERT_EQ(captured.out(), expected("out", kWriters, kLines, kWriters)) << "round " << round;
    ASSERT_EQ(captured.debug(), expected("debug", kWriters, kLines, kWriters)) << "round " << round;
  }
}

}  // namespace
}  // namespace skarnel
