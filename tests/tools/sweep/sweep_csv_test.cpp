// The sweep's table, row by row, from recorded runs.
#include "tools/sweep/sweep_csv.h"

#include <gtest/gtest.h>

#include "support/sweep_records.h"

namespace skarnel::sweep {
namespace {

// Builds runs by hand and compares the whole CSV text, so a moved column or a changed number
// format shows up. A run that succeeded gives one row per itemset size, with its times and memory
// repeated; a failed run gives a single row with its status and message. The last argument of
// sweepCsv decides whether the exact columns are in the table, whatever the runs hold.
const std::vector<Parameter> kParameters = {{"sigma", {"0.1", "0.2"}}, {"R", {"800"}}};

SweptRun okRun(const std::string& sigma, bool exact) {
  return {"sigma-" + sigma + "_R-800",
          {sigma, "800"},
          "ok",
          "",
          parseRunFigures(testing::recordJson({.sigma = sigma, .R = "800", .exact = exact}), "run.json")};
}

SweptRun failedRun() {
  // The message has both a comma and double quotes, so it must be quoted in the table; nullopt
  // stands for the figures this run never gave.
  return {
      "sigma-0.2_R-800", {"0.2", "800"}, "exit 1", "configSample.txt: sigma must be above 0, got \"x\"", std::nullopt};
}

TEST(SweepCsv, RowsPerRunAndSize) {
  // The failed row still has 12 empty fields after its message, so its column count matches the
  // header. An absent recall is an empty field too, unlike a precision of 0.
  EXPECT_EQ(sweepCsv(kParameters, {okRun("0.1", false), failedRun()}, false),
            "sigma,R,run,status,message,size,n0,entries_stored,stream_length,reference_length,false_positives,"
            "false_negatives,precision,recall,stream_cpu_s,stream_wall_s,peak_memory_bytes\n"
            "0.1,800,sigma-0.1_R-800,ok,,1,800,200,2,2,0,0,1,1,0.265000,0.300000,4096000\n"
            "0.1,800,sigma-0.1_R-800,ok,,2,1600,900,3,0,3,0,0,,0.265000,0.300000,4096000\n"
            "0.2,800,sigma-0.2_R-800,exit 1,\"configSample.txt: sigma must be above 0, got \"\"x\"\"\",,,,,,,,,,,,\n");
}

TEST(SweepCsv, ExactColumns) {
  // The ten exact columns stand between recall and the CPU time, which raises the failed row's
  // empty fields from 12 to 22.
  EXPECT_EQ(sweepCsv(kParameters, {okRun("0.1", true), failedRun()}, true),
            "sigma,R,run,status,message,size,n0,entries_stored,stream_length,reference_length,false_positives,"
            "false_negatives,precision,recall,exact_kth_count,exact_itemsets,exact_false_positives,"
            "exact_false_negatives,exact_precision,exact_recall,reference_exact_false_positives,"
            "reference_exact_false_negatives,reference_exact_precision,reference_exact_recall,stream_cpu_s,"
            "stream_wall_s,peak_memory_bytes\n"
            "0.1,800,sigma-0.1_R-800,ok,,1,800,200,2,2,0,0,1,1,5000,2,0,0,1,1,0,0,1,1,0.265000,0.300000,4096000\n"
            "0.1,800,sigma-0.1_R-800,ok,,2,1600,900,3,0,3,0,0,,7288,2,1,0,0.6666666666666666,1,0,2,,0,0.265000,"
            "0.300000,4096000\n"
            "0.2,800,sigma-0.2_R-800,exit 1,\"configSample.txt: sigma must be above 0, got \"\"x\"\"\","
            ",,,,,,,,,,,,,,,,,,,,,\n");
}

TEST(SweepCsv, ExactColumnsEmptyForARunWithoutThem) {
  const std::string csv = sweepCsv(kParameters, {okRun("0.1", false)}, true);
  // Eleven commas in a row hold the ten exact columns empty, which keeps the times under their own
  // headings.
  EXPECT_NE(csv.find("\n0.1,800,sigma-0.1_R-800,ok,,1,800,200,2,2,0,0,1,1,,,,,,,,,,,0.265000,0.300000,4096000\n"),
            std::string::npos);
}

TEST(SweepCsv, Fields) {
  EXPECT_EQ(csvField("plain text"), "plain text");
  EXPECT_EQ(csvField("a,b"), "\"a,b\"");
  EXPECT_EQ(csvField("say \"hi\""), "\"say \"\"hi\"\"\"");
  EXPECT_EQ(csvField("two\nlines"), "\"two\nlines\"");
  EXPECT_EQ(numberText(std::nullopt), "");
  // Numbers take the shortest text that reads back as the same double: 0.1 stays short, while 2.0
  // / 3 needs 16 digits.
  EXPECT_EQ(numberText(0.1), "0.1");
  EXPECT_EQ(numberText(2.0 / 3), "0.6666666666666666");
}

}  // namespace
}  // namespace skarnel::sweep
