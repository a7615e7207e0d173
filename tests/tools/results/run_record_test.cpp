/*
 * Builds a small run result by hand, turns it into a JSON record and compares parts of that record
 * with exact text. The same two helpers supply the parameters and the result throughout, so a
 * change to either moves the expected figures of several tests. The later tests take the record to
 * disk: writing it, reading it back, and clearing the path before a new run. The JSON type keeps
 * keys in insertion order, so the text comparisons also pin the order in which keys are written.
 */
#include "tools/results/run_record.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "support/files.h"
#include "support/test_util.h"

namespace skarnel::tools {
namespace {

using Json = nlohmann::ordered_json;

// A finished run of two sizes: size 1 with two stream and one reference
// itemsets, size 2 with empty outputs.
RunResult twoSizes() {
  RunResult r;
  r.streamTransactions = 40;
  r.batches = 4;
  // Has more digits than the record keeps: the first figure is expected back as 0.123457, six
  // significant digits.
  r.streamCpu = {0.1234567f, 0.0f};
  // With the 40 transactions above, half a second gives the 80 per second expected in the record.
  r.streamWallSeconds = 0.5;
  r.referenceFirst = 20;
  r.referenceCount = 20;
  // The stream reports {3} and {5}, the reference only {3}. One of two reported is right, so
  // precision is 0.5; the one expected is found, so recall is 1.
  r.sizes.push_back({1,
                     {7, 9, 2, 1, 1, 0},
                     {{.items = {3}, .count = 8, .size = 1}, {.items = {5}, .count = 6, .size = 1}},
                     {{.items = {3}, .count = 9, .size = 1}}});
  // Nothing reported and nothing expected: both ratios would divide by zero, which is why the
  // record must hold null for them.
  r.sizes.push_back({2, {7, 0, 0, 0, 0, 0}, {}, {}});
  return r;
}

Params params() {
  Params p;
  p.config = {1, 2, 0.01f, 6, 40, 0.5f, "data.txt", "tree.txt", "out.txt"};
  p.topK = 1;
  // Widening 0.1f to double gives about 0.10000000149, so the test can tell whether the record
  // prints the short 0.1 or the digits the widening brought in.
  p.sigma = static_cast<double>(0.1f);
  p.R = 10;
  p.noOfBatch = 2;
  return p;
}

TEST(RunRecord, FiguresAsPrintedNullRatiosForEmptyLists) {
  const Json record = runRecord(params(), twoSizes(), {.dataFile = "data.txt"});
  EXPECT_EQ(record["parameters"]["sigma"].dump(), "0.1");
  EXPECT_EQ(record["parameters"]["minSupport"].dump(), "0.01");
  EXPECT_EQ(record["stream"]["cpu_user_s"].dump(), "0.123457");
  EXPECT_EQ(record["stream"]["transactions_per_s"].get<double>(), 80.0);
  // A run without an items file still writes the key, with null, so a consumer finds the same keys
  // either way.
  EXPECT_EQ(record["data"].dump(), R"({"file":"data.txt","items_file":null})");
  const Json& one = record["sizes"][0];
  EXPECT_EQ(one["stream"].dump(), R"([{"items":[3],"count":8},{"items":[5],"count":6}])");
  EXPECT_EQ(one["precision"].get<double>(), 0.5);
  EXPECT_EQ(one["recall"].get<double>(), 1.0);
  EXPECT_TRUE(record["sizes"][1]["precision"].is_null());
  EXPECT_TRUE(record["sizes"][1]["recall"].is_null());
  // Without an exact result in the options, the key is left out altogether, not written as null.
  EXPECT_FALSE(one.contains("exact"));
}

TEST(RunRecord, NamesAndTheExactPart) {
  // An item's id is its index here: 3 gives "d", while 5 lies past the end and must become null in
  // the record.
  const ItemNames names = {"a", "b", "c", "d"};  // no name for 5
  std::vector<ExactSize> exact(2);
  // The exact top K holds {3} alone, so the stream's {5} is the one false positive, and the
  // reference, also {3} alone, scores 1.0 on both ratios.
  exact[0] = {9, {{.items = {3}, .count = 9, .size = 1}}};
  // A count of 0 with no itemsets stands for no K-th itemset, written as a null kth_count.
  exact[1] = {0, {}};
  const Json record = runRecord(params(), twoSizes(),
                                {.dataFile = "data.txt", .itemsFile = "items.txt", .names = &names, .exact = &exact});
  EXPECT_EQ(record["data"]["items_file"], "items.txt");
  const Json& one = record["sizes"][0];
  EXPECT_EQ(one["stream"].dump(), R"([{"items":[3],"names":["d"],"count":8},{"items":[5],"names":[null],"count":6}])");
  EXPECT_EQ(one["exact"].dump(),
            R"({"kth_count":9,"itemsets":[{"items":[3],"names":["d"],"count":9}],"false_positives":1,)"
            R"("false_negatives":0,"precision":0.5,"recall":1.0,"reference_vs_exact":{"false_positives":0,)"
            R"("false_negatives":0,"precision":1.0,"recall":1.0}})");
  EXPECT_EQ(record["sizes"][1]["exact"].dump(),
            R"({"kth_count":null,"itemsets":[],"false_positives":0,"false_negatives":0,"precision":null,)"
            R"("recall":null,"reference_vs_exact":{"false_positives":0,"false_negatives":0,"precision":null,)"
            R"("recall":null}})");
}

TEST(RunRecord, WrittenWholeOrNotAtAll) {
  e2e::TempDir dir;
  const Json record = runRecord(params(), twoSizes(), {.dataFile = "data.txt"});
  const std::string path = (dir / "run.json").string();
  writeRecord(path, record);
  EXPECT_EQ(Json::parse(dir.read("run.json")), record);
  // The parent folder does not exist; the writer must report that and not create it.
  const std::string missing = (dir / "none" / "run.json").string();
  EXPECT_EQ(testing::failureOf([&] { writeRecord(missing, record); }),
            std::make_pair(missing + ": cannot be written: No such file or directory\n", 1));
}

TEST(RunRecord, ClearingRemovesOnlyRecords) {
  e2e::TempDir dir;
  const std::string path = (dir / "run.json").string();
  // A path with nothing at it is accepted silently, so a first run needs no special case.
  clearRecordPath(path);  // nothing there
  writeRecord(path, runRecord(params(), twoSizes(), {.dataFile = "data.txt"}));
  clearRecordPath(path);
  EXPECT_FALSE(dir.exists("run.json"));
  // Valid JSON with a sizes key is still not enough to pass for a record, so the file must be
  // refused.
  dir.write("run.json", "{\"sizes\": []}");
  EXPECT_EQ(testing::failureOf([&] { clearRecordPath(path); }),
            std::make_pair(path + ": exists and is not a run record; choose another name for --json\n", 1));
  // The refusal must come before any removal: the file's content is unchanged.
  EXPECT_EQ(dir.read("run.json"), "{\"sizes\": []}");
}

}  // namespace
}  // namespace skarnel::tools
