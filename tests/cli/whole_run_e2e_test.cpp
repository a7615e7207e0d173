// Whole runs of the binary, end to end: the recorded fixtures (standard
// output, debug.txt, time.txt and status), and small runs whose expected
// results are counted by brute force here.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "support/e2e_util.h"
#include "support/printed_run.h"
#include "support/recorded_fixtures.h"
#include "support/transaction_data.h"

namespace skarnel {
namespace {

namespace fs = std::filesystem;
using e2e::Block;
using e2e::Fixture;
using e2e::RunResult;
using e2e::TempDir;

// --- Recorded fixtures -----------------------------------------------------

class RecordedRun : public ::testing::TestWithParam<Fixture> {};

// Works on a copy of the inputs, because the program writes its files into the folder it runs in
// and the recorded ones must stay as they are.
TEST_P(RecordedRun, MatchesEveryOutputFile) {
  const Fixture& f = GetParam();
  TempDir dir;
  e2e::copyInputs(f, dir.path());
  e2e::expectRecordedOutputs(f, e2e::run(dir.path()), dir.path());
}

// Each thread count gets a new folder, so a file left by the previous run cannot stand in for one
// that this run failed to write.
TEST_P(RecordedRun, EveryThreadCountWritesTheSameFiles) {
  const Fixture& f = GetParam();
  for (const char* threads : {"1", "2", "3", "0"}) {
    SCOPED_TRACE(std::string(threads) + " threads");
    TempDir dir;
    e2e::copyInputs(f, dir.path());
    e2e::expectRecordedOutputs(f, e2e::run(dir.path(), {.args = {"run", "--threads", threads}}), dir.path());
  }
}

// The names come from the fixtures, and the test library accepts only unique ones made of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Fixtures, RecordedRun, ::testing::ValuesIn(e2e::recordedFixtures()),
                         [](const auto& testInfo) { return e2e::testName(testInfo.param); });

// --- Small runs checked by brute force -------------------------------------

using Transaction = std::vector<int>;
using testing::cycleData;
using testing::dataText;

// A small configuration that tests adjust with designated initializers, which must follow the
// order of the fields here. `numTrans` and `noOfTransRead` start at 0, so a test has to set both
// to have anything read.
struct Config {
  int K = 2;
  int expectedK = 2;
  int numItem = 6;
  int numTrans = 0;
  int D = 1;
  int maxTransSize = 4;
  int noOfTransRead = 0;
  // Kept as text so that it reaches the file exactly as written, with no rounding or formatting of
  // a number.
  const char* sigma = "0.5";
  int R = 10;
  int noOfBatch = 2;

  // The values are told apart by position alone, so these fifteen must stay in this order. The
  // file names are fixed, and `runWith` relies on data.txt being the one read.
  std::string text() const {
    return e2e::configText({std::to_string(K), std::to_string(expectedK), "0.01", std::to_string(numItem),
                            std::to_string(numTrans), "0.5", "data.txt", "tree.txt", "out.txt", std::to_string(D),
                            std::to_string(maxTransSize), std::to_string(noOfTransRead), sigma, std::to_string(R),
                            std::to_string(noOfBatch)});
  }
};

// Does not check the status, since some callers expect the run to fail.
RunResult runWith(const TempDir& dir, const Config& c, const std::vector<Transaction>& data) {
  dir.write("configSample.txt", c.text());
  dir.write("data.txt", dataText(data));
  return e2e::run(dir.path());
}

// Transactions first..last of `data` holding every item of `items`.
int support(const std::vector<Transaction>& data, size_t first, size_t last, const std::vector<int>& items) {
  // Both ends are included, hence the + 1: 500 to 2499 is 2000 transactions.
  return testing::bruteForceCount(std::span(data).subspan(first, last - first + 1), items);
}

// `rfind` from position 0 can match only at the start of the line, so a prefix that occurs further
// in is not counted.
int countLines(const std::string& text, const std::string& prefix) {
  int n = 0;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) n += line.rfind(prefix, 0) == 0;
  return n;
}

// Each search starts where the one before it ended, so the size and label are those of the final
// report and not of an earlier block. Sizes count from 0 here. If a piece is missing, `substr`
// throws and the test fails instead of comparing a wrong line.
std::string reportLine(const std::string& out, int sizeIndex, const std::string& label) {
  size_t at = out.find("Final Result\n");
  at = out.find("Size " + std::to_string(sizeIndex) + "\n", at);
  at = out.find(label, at);
  return out.substr(at, out.find('\n', at) - at);
}

TEST(WholeRun, TrailingTransactionsAreLeftToTheReferenceRange) {
  // R 1000, 2500 transactions read, window of 2: batches 0 and 1 only; the
  // reference run mines transactions 500..2499.
  TempDir dir;
  // 2500 transactions make two whole batches of 1000 and leave 500 over. The reference range is
  // the last 2 * 1000 of those read, so it starts at 500, while the stream stops at 1999.
  const Config c{.numTrans = 2600, .noOfTransRead = 2500, .R = 1000};
  const std::vector<Transaction> data = cycleData(c.numTrans);
  const RunResult r = runWith(dir, c, data);
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(countLines(r.out, "~~~~Batch "), 2);
  EXPECT_NE(r.out.find("~~~~Batch 1~~~~"), std::string::npos);
  const Block reference = e2e::parseBlock(r.out, "BOMO Result\n");
  for (const auto& size : reference)
    for (const auto& [items, count] : size) EXPECT_EQ(count, support(data, 500, 2499, items));
  // The stream's counts are held only to an upper limit, the true count over its two batches; they
  // may fall short of it but never exceed it.
  const Block stream = e2e::parseBlock(r.out, "Stream Result\n");
  for (const auto& size : stream)
    for (const auto& [items, count] : size) EXPECT_LE(count, support(data, 0, 1999, items));
}

TEST(WholeRun, ExpiryRetiresTheOldestBatches) {
  // Five batches under a window of three: every itemset is stored from the
  // first batch on, so the stored counts are those of batches 3..5.
  TempDir dir;
  const Config c{.numTrans = 50, .noOfTransRead = 50, .R = 10, .noOfBatch = 3};
  std::vector<Transaction> data;
  // Item 2 first occurs in transaction 20, the start of the third batch. Items 0 and 1 occur in
  // all 50, so they show whether the first two batches were really taken off: 30 if so, 50 if not.
  for (int t = 0; t < 50; ++t) data.push_back(t < 20 ? Transaction{0, 1} : Transaction{0, 1, 2});
  const RunResult r = runWith(dir, c, data);
  ASSERT_EQ(r.status, 0) << r.out;
  const Block stream = e2e::parseBlock(r.out, "Stream Result\n");
  ASSERT_EQ(stream.size(), 2u);
  // An itemset missing from the output reads as 0 from the map, so it fails the checks below like
  // a wrong count.
  std::map<std::vector<int>, int> counts;
  for (const auto& size : stream)
    for (const auto& [items, count] : size) counts[items] = count;
  const std::vector<int> item0{0}, item1{1}, item2{2}, pair01{0, 1};
  EXPECT_EQ(counts[item0], 30);
  EXPECT_EQ(counts[item1], 30);
  EXPECT_EQ(counts[item2], 30);
  EXPECT_EQ(counts[pair01], 30);
  EXPECT_EQ(reportLine(r.out, 0, "  No. of false positives"), "  No. of false positives : 0");
}

TEST(WholeRun, TiesAtTheKthCountLengthenTheOutputs) {
  // Items 0..3 occur equally often, item 4 less: with K 2 every tied item is
  // output, by the stream and by the reference alike.
  TempDir dir;
  const Config c{.K = 2, .expectedK = 1, .numItem = 5, .numTrans = 16, .noOfTransRead = 16, .R = 8, .noOfBatch = 1};
  std::vector<Transaction> data;
  // Transaction 3 holds item 4 as well as item 3, so items 0 to 3 keep four occurrences each and
  // item 4 has one. The last batch, transactions 8 to 15, holds each of the four tied items twice.
  for (int t = 0; t < 16; ++t) data.push_back(t == 3 ? Transaction{3, 4} : Transaction{t % 4});
  const RunResult r = runWith(dir, c, data);
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(e2e::parseBlock(r.out, "Stream Result\n")[0].size(), 4u);
  EXPECT_EQ(e2e::parseBlock(r.out, "BOMO Result\n")[0].size(), 4u);
  EXPECT_EQ(reportLine(r.out, 0, "  No. of Stream Output"), "  No. of Stream Output   : 4");
  EXPECT_EQ(reportLine(r.out, 0, "  No. of false negatives"), "  No. of false negatives : 0");
}

TEST(WholeRun, MissingDataFileLeavesAnEmptyLog) {
  TempDir dir;
  const Config c{.numTrans = 10, .noOfTransRead = 10};
  // Only the configuration is written; `runWith` would create the data file too.
  dir.write("configSample.txt", c.text());
  const RunResult r = e2e::run(dir.path());
  EXPECT_EQ(r.out, "Reading the config...\nTesting...\nFile data.txt cannot be opened!\n");
  EXPECT_EQ(r.status, 1);  // a failure, not a success
  // The log exists but is empty, so it was opened before the data file was found missing, while
  // time.txt was never begun.
  EXPECT_EQ(dir.read("debug.txt"), "");
  EXPECT_FALSE(dir.exists("time.txt"));
}

TEST(WholeRun, DataFileShorterThanTheRunIsRejectedBeforeTheFirstBatch) {
  struct Row {
    const char* what;
    int noOfTransRead, R, noOfBatch, held;
    const char* message;
  };
  // Both rows need 30 transactions and have 25, for different reasons. The first reads 30 in three
  // batches with a window of one. The second reads only 20, which the file could supply, but its
  // window of 3 * 10 reaches further than the stream does.
  const Row rows[] = {
      {"stream", 30, 10, 1, 25,
       "data.txt: the file holds 25 transactions, but the run needs 30 (the stream's batches and the "
       "reference range)\n"},
      {"reference range", 20, 10, 3, 25,
       "data.txt: the file holds 25 transactions, but the run needs 30 (the stream's batches and the "
       "reference range)\n"},
  };
  for (const Row& row : rows) {
    TempDir dir;
    const Config c{.numTrans = 100, .noOfTransRead = row.noOfTransRead, .R = row.R, .noOfBatch = row.noOfBatch};
    const RunResult r = runWith(dir, c, cycleData(row.held));
    EXPECT_EQ(r.out, "Reading the config...\nTesting...\n" + std::string(row.message)) << row.what;
    EXPECT_EQ(r.status, 1) << row.what;
    EXPECT_EQ(dir.read("debug.txt"), "") << row.what;
  }
}

TEST(WholeRun, BadDataIsRejectedBeforeTheFirstBatch) {
  TempDir dir;
  const Config c{.numTrans = 20, .noOfTransRead = 20};
  std::vector<Transaction> data = cycleData(20);
  // With six items the valid numbers are 0 to 5. Transaction 17 lies in the second batch, so the
  // exact output below, with no batch line, shows that the whole file is checked before any
  // counting.
  data[17] = {2, 9};
  const RunResult r = runWith(dir, c, data);
  EXPECT_EQ(r.out, "Reading the config...\nTesting...\ndata.txt: transaction 17: item 9 outside 0..5\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(dir.read("debug.txt"), "");
}

// Files of several megabytes, which several threads check in pieces: a fault
// far in is named as one thread names it, and a layout that runs
// transactions over lines reads as one transaction per line does, at every
// thread count.
TEST(WholeRun, LargeFilesReadTheSameAtEveryThreadCount) {
  const int count = 400000;
  const Config c{.numTrans = count, .noOfTransRead = count, .R = 100000, .noOfBatch = 2};
  std::vector<Transaction> data = cycleData(count);
  // Transaction 399983, close to the end, so that with several threads the fault is not in the
  // first piece.
  data[count - 17] = {2, 9};
  // A transaction of items 2 and 3 becomes "2", then "2 3 " on the next line. It is built from the
  // good data, not from `data`, which holds the fault.
  std::string twoLines;  // every transaction's length on a line of its own
  for (const Transaction& t : cycleData(count)) {
    twoLines += std::to_string(t.size()) + "\n";
    for (int id : t) twoLines += std::to_string(id) + ' ';
    twoLines += '\n';
  }
  TempDir dir;
  dir.write("configSample.txt", c.text());
  dir.write("data.txt", dataText(cycleData(count)));
  // The one-line layout on one thread is the reference that every later run is compared with.
  const RunResult oneLine = e2e::run(dir.path(), {.args = {"run", "--threads", "1"}});
  ASSERT_EQ(oneLine.status, 0) << oneLine.out;
  for (const char* threads : {"1", "2", "3", "0"}) {
    SCOPED_TRACE(std::string(threads) + " threads");
    dir.write("data.txt", dataText(data));
    const RunResult bad = e2e::run(dir.path(), {.args = {"run", "--threads", threads}});
    EXPECT_EQ(bad.out, "Reading the config...\nTesting...\ndata.txt: transaction 399983: item 9 outside 0..5\n");
    EXPECT_EQ(bad.status, 1);
    dir.write("data.txt", twoLines);
    const RunResult split = e2e::run(dir.path(), {.args = {"run", "--threads", threads}});
    ASSERT_EQ(split.status, 0) << split.out;
    // Just the two result blocks are compared, not the whole output.
    for (const char* block : {"Stream Result\n", "BOMO Result\n"})
      EXPECT_EQ(e2e::parseBlock(split.out, block), e2e::parseBlock(oneLine.out, block)) << block;
  }
}

}  // namespace
}  // namespace skarnel
