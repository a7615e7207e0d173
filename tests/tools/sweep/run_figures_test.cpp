// Reading a run's JSON record back for a sweep.
#include "tools/sweep/run_figures.h"

#include <gtest/gtest.h>

#include "support/e2e_util.h"
#include "support/sweep_records.h"
#include "support/test_util.h"

namespace skarnel::sweep {
namespace {

// Turns the JSON text of a run into figures and checks them field by field, both for made-up
// records and for one read from disk. parseRunFigures takes the text and a name used only to label
// faults here, while readRunFigures takes a path. Figures that may be missing are optionals, so a
// test asserts that they are there before it looks inside. A record that cannot be used ends in a
// message and status 1.
TEST(RunFigures, ReadsEveryFigure) {
  const RunFigures run = parseRunFigures(testing::recordJson({.sigma = "0.1", .R = "800", .exact = true}), "r.json");
  EXPECT_EQ(run.dataFile, "../examples/mushroom.txt");
  ASSERT_EQ(run.parameters.size(), 7u);
  EXPECT_EQ(run.parameters[0].name, "N");  // in the record's order
  EXPECT_EQ(run.parameters[0].value, "10");
  EXPECT_TRUE(run.parameters[0].isNumber);
  // The parameter holds the bare file name, while run.dataFile above keeps the folder as well.
  EXPECT_EQ(run.parameters[1].value, "mushroom.txt");
  EXPECT_FALSE(run.parameters[1].isNumber);
  // The CPU time is a sum of two parts, 0.265 s in total, so it is compared with a tolerance for
  // rounding.
  EXPECT_DOUBLE_EQ(run.streamCpuSeconds, 0.25 + 0.015);
  EXPECT_DOUBLE_EQ(run.streamWallSeconds, 0.3);
  EXPECT_EQ(run.peakMemoryBytes, 4096000);
  ASSERT_EQ(run.sizes.size(), 2u);
  const SizeFigures& pairs = run.sizes[1];
  EXPECT_EQ(pairs.size, 2);
  EXPECT_EQ(pairs.n0, 1600);
  EXPECT_EQ(pairs.entriesStored, 900);
  EXPECT_EQ(pairs.streamLength, 3);
  EXPECT_EQ(pairs.referenceLength, 0);
  EXPECT_EQ(pairs.falsePositives, 3);
  EXPECT_EQ(pairs.falseNegatives, 0);
  // Zero and absent differ: 3 of 3 itemsets in the stream list are false, so precision is 0 / 3 =
  // 0, but recall over an empty reference list would be 0 / 0 and has no value.
  EXPECT_DOUBLE_EQ(*pairs.precision, 0.0);
  EXPECT_FALSE(pairs.recall);  // null: the reference list is empty
  ASSERT_TRUE(pairs.exact);
  EXPECT_EQ(pairs.exact->kthCount, 7288);
  EXPECT_EQ(pairs.exact->itemsets, 2);
  EXPECT_EQ(pairs.exact->stream.falsePositives, 1);
  ASSERT_TRUE(pairs.exact->reference);
  // The empty reference list misses both exact itemsets, which gives 2 false negatives and again
  // no precision.
  EXPECT_EQ(pairs.exact->reference->falseNegatives, 2);
  EXPECT_FALSE(pairs.exact->reference->precision);
}

TEST(RunFigures, ReadsARecordTheRunWrote) {
  const RunFigures run = readRunFigures(e2e::fixture("records/groceries.json"));
  EXPECT_EQ(run.dataFile, "groceries.txt");
  EXPECT_EQ(run.parameters.size(), 15u);
  EXPECT_EQ(run.peakMemoryBytes, 14020608);
  EXPECT_DOUBLE_EQ(run.streamWallSeconds, 0.035973161);
  ASSERT_EQ(run.sizes.size(), 3u);
  const SizeFigures& triples = run.sizes[2];
  EXPECT_EQ(triples.n0, 745382);
  EXPECT_EQ(triples.entriesStored, 6477);
  EXPECT_EQ(triples.streamLength, 7);
  ASSERT_TRUE(triples.exact);
  EXPECT_EQ(triples.exact->kthCount, 37);
  EXPECT_EQ(triples.exact->itemsets, 7);
  ASSERT_TRUE(triples.exact->reference);  // recorded inside the exact object
  // Comparing the optional with 1.0 also fails when it is empty, so no separate check is needed.
  EXPECT_EQ(triples.exact->reference->recall, 1.0);
}

// A size with no itemset at all has a null K-th count in the record; the
// sweep used to take such a run for one without a record.
TEST(RunFigures, ANullKthCountIsNone) {
  std::string text = testing::recordJson({.sigma = "0.1", .R = "800", .exact = true});
  // The 17 characters are the key, colon, space and 7288. That count belongs to size 2, hence
  // sizes[1] below; if the text were not found, replace would throw.
  text.replace(text.find("\"kth_count\": 7288"), 17, "\"kth_count\": null");
  EXPECT_EQ(parseRunFigures(text, "r.json").sizes[1].exact->kthCount, 0);
}

TEST(RunFigures, WithoutExact) {
  const RunFigures run = parseRunFigures(testing::recordJson({.sigma = "0.2", .R = "400"}), "r.json");
  EXPECT_FALSE(run.sizes[0].exact);
}

TEST(RunFigures, FaultsNameTheFileAndTheKey) {
  // Reading stops at the first fault, so a row holds just enough valid keys to reach the one it
  // tests. The last row has no data object, yet the fault named is parameters.N.
  const struct {
    std::string text;
    std::string message;
  } rows[] = {
      {"{", "r.json: not valid JSON: "},
      {"[]", "r.json: not a run record: the record: expected an object, got an array"},
      {R"({"parameters": {}, "data": {"file": "d"}})", "r.json: not a run record: no parameters.N"},
      {R"({"parameters": {"N": 1, "D": 1, "expectedK": 1, "R": 1, "noOfBatch": 1, "sigma": 0.1},
           "data": {"file": "d", "items_file": null}, "stream": {"transactions": 1, "batches": 1, "cpu_user_s": "x"}})",
       "r.json: not a run record: stream.cpu_user_s: expected a number from 0 to "},
      {R"({"parameters": {"N": [1]}})", "r.json: not a run record: parameters.N: expected a number or a string"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    const auto [message, status] = testing::failureOf([&] { parseRunFigures(row.text, "r.json"); });
    // Only the start is compared, because the JSON parser's own words or a numeric bound may
    // follow.
    EXPECT_EQ(message.substr(0, row.message.size()), row.message);
    EXPECT_EQ(message.back(), '\n');
    EXPECT_EQ(status, 1);
  }
  EXPECT_EQ(testing::failureOf([] { readRunFigures("/nonexistent/run.json"); }).first,
            "/nonexistent/run.json: cannot be opened: No such file or directory\n");
}

}  // namespace
}  // namespace skarnel::sweep
