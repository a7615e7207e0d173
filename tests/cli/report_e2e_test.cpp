// `skarnel report`, end to end: recorded run records against their expected
// tables and CSV, and a bad record ending with one line and status 1.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/e2e_util.h"

namespace skarnel {
namespace {

TEST(Report, RecordedRecordsGiveTheirExpectedText) {
  const struct {
    std::vector<std::string> args;
    const char* expected;  // in tests/fixtures/records
  } cases[] = {
      {{"report", "groceries.json", "--top", "3"}, "groceries.top3.txt"},
      {{"report", "groceries.json", "--top", "0"}, "groceries.top0.txt"},
      {{"report", "groceries.json", "--csv"}, "groceries.csv"},
      {{"report", "small.json"}, "small.txt"},
      {{"report", "small.json", "--csv", "--top", "1"}, "small.csv"},
  };
  const auto records = e2e::fixture("records");
  for (const auto& c : cases) {
    const e2e::RunResult r = e2e::run(records, {.args = c.args});
    EXPECT_EQ(r.status, 0) << c.expected;
    EXPECT_EQ(r.out, e2e::readFile(records / c.expected)) << c.expected;
  }
}

TEST(Report, ABadRecordEndsWithOneLine) {
  e2e::TempDir dir;
  dir.write("bad.json", "{\"sizes\": [");
  const e2e::RunResult r = e2e::run(dir.path(), {.args = {"report", "bad.json"}, .captureErr = true});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_TRUE(r.err.starts_with("bad.json: not valid JSON: ")) << r.err;
  EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
}

TEST(Report, ANegativeTopIsAUsageError) {
  const e2e::RunResult r =
      e2e::run(e2e::fixture("records"), {.args = {"report", "small.json", "--top", "-1"}, .captureErr = true});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
}

}  // namespace
}  // namespace skarnel
