/*
 * Runs the report on records written to a temporary folder and checks either the text it returns
 * or the single line it fails with. Each record starts as a fixture that a test then alters, so
 * the expected output follows from the few values set there. The options choose between a summary
 * and one row per itemset, between aligned columns and CSV, and which source and how many rows to
 * keep. The tests cover faults first, then escaping, then the ranking of rows.
 */
#include "tools/results/run_report.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>

#include "support/files.h"
#include "support/test_util.h"

namespace skarnel::tools {
namespace {

using Json = nlohmann::json;

// Parsed anew on each call, so the tests and cases alter separate copies.
Json smallRecord() { return Json::parse(e2e::readFile(e2e::fixture("records") / "small.json")); }

TEST(RunReport, FaultsNameTheFileOnOneLine) {
  Json noSizes = smallRecord();
  noSizes.erase("sizes");
  Json textN0 = smallRecord();
  textN0["sizes"][0]["n0"] = "600";
  // Taken from the larger fixture because the fault lies inside an exact part, which the small
  // record does not have.
  Json noExactRecall = Json::parse(e2e::readFile(e2e::fixture("records") / "groceries.json"));
  noExactRecall["sizes"][2]["exact"]["reference_vs_exact"].erase("recall");
  // The column in a parse error is one past the last character read: the 11 characters of the
  // first text fail at column 12, and empty text fails at column 1. The record without sizes is
  // run both as a table and as CSV, since the fault must not depend on the output format.
  const struct {
    const char* what;
    std::string text;
    bool csv;
    const char* message;  // after "<path>: "
  } cases[] = {
      {"not JSON", "{\"sizes\": [", false,
       "not valid JSON: parse error at line 1, column 12: syntax error while parsing value - unexpected end of input; "
       "expected '[', '{', or a literal\n"},
      {"empty", "", true,
       "not valid JSON: parse error at line 1, column 1: syntax error while parsing value - unexpected end of input; "
       "expected '[', '{', or a literal\n"},
      {"no sizes", noSizes.dump(), false, "not a run record: no sizes\n"},
      {"no sizes, CSV", noSizes.dump(), true, "not a run record: no sizes\n"},
      {"n0 as text", textN0.dump(), false,
       "not a run record: sizes[0].n0: expected a whole number from 0 to 9223372036854775807, got a string\n"},
      {"no recall against the top K", noExactRecall.dump(), true,
       "not a run record: no sizes[2].exact.reference_vs_exact.recall\n"},
      {"an array", "[1, 2]", false, "not a run record: the record: expected an object, got an array\n"},
  };
  e2e::TempDir dir;
  const std::string path = (dir / "record.json").string();
  for (const auto& c : cases) {
    // Every case overwrites the same file, so the path in front of the message stays the same.
    dir.write("record.json", c.text);
    EXPECT_EQ(testing::failureOf([&] { runReport(path, {.csv = c.csv}); }), std::make_pair(path + ": " + c.message, 1))
        << c.what;
  }
  // A folder gets a message of its own, distinct from that of a file that cannot be opened.
  EXPECT_EQ(testing::failureOf([&] { runReport(dir.path().string(), {}); }),
            std::make_pair(dir.path().string() + ": is a folder, not a run record\n", 1));
  EXPECT_EQ(testing::failureOf([&] { runReport((dir / "none.json").string(), {}); }),
            std::make_pair((dir / "none.json").string() + ": cannot be opened: No such file or directory\n", 1));
}

// Names from the data reach the terminal with their control bytes escaped;
// the file name in the heading too.
TEST(RunReport, ControlBytesFromTheDataAreShownEscaped) {
  Json record = smallRecord();
  record["data"]["file"] = "d\x1b[2Jata.txt";
  // The braces make a JSON array of one string: one name for the itemset's one item.
  record["sizes"][0]["stream"][0]["names"] = {"milk\x1b]0;pwned\x07"};
  e2e::TempDir dir;
  dir.write("r.json", record.dump());
  const std::string table = runReport((dir / "r.json").string(), {});
  EXPECT_NE(table.find("d\\x1b[2Jata.txt, K 2"), std::string::npos) << table;
  EXPECT_NE(table.find("milk\\x1b]0;pwned\\x07\n"), std::string::npos) << table;
  const std::string rows = runReport((dir / "r.json").string(), {.itemsets = true});
  EXPECT_NE(rows.find("[\"milk\\u001b]0;pwned\\u0007\"]"), std::string::npos) << rows;
  // Whatever the escape style, no raw ESC or BEL byte may be left anywhere in either text.
  for (const std::string& text : {table, rows}) {
    EXPECT_EQ(text.find('\x1b'), std::string::npos);
    EXPECT_EQ(text.find('\x07'), std::string::npos);
  }
}

// One row per itemset, ranked by count within its size and source; support
// is the count over the window's transactions (the reference's count).
TEST(RunReport, ItemsetRowsRankEachSourceAndSize) {
  // The rows are given out of order: 9 must come first, and the two counts of 7 must be ordered by
  // item, {1} before {4}, against their order here.
  Json record = smallRecord();
  record["sizes"][0]["stream"] = {{{"items", {4}}, {"names", {"b,\"c\""}}, {"count", 7}},
                                  {{"items", {2}}, {"names", {nullptr}}, {"count", 9}},
                                  {{"items", {1}}, {"names", {"a"}}, {"count", 7}}};
  // This itemset has no names key, which gives an empty names field; a null name, as in the
  // stream's {2}, gives [null].
  record["sizes"][0]["reference"] = {{{"items", {2}}, {"count", 9}}};
  // The divisor of support: 9 / 3000 = 0.003 and 7 / 3000 = 0.00233...
  record["reference"]["count"] = 3000;
  e2e::TempDir dir;
  dir.write("r.json", record.dump());
  const std::string path = (dir / "r.json").string();
  // Ranks start again at 1 for the reference. Names are quoted twice over: JSON puts a backslash
  // before a quote, then CSV doubles each quote and wraps the field.
  EXPECT_EQ(runReport(path, {.csv = true, .itemsets = true}),
            "source,size,rank,count,support,items,names\n"
            "stream,1,1,9,0.003,2,[null]\n"
            "stream,1,2,7,0.0023333333333333335,1,\"[\"\"a\"\"]\"\n"
            "stream,1,3,7,0.0023333333333333335,4,\"[\"\"b,\\\"\"c\\\"\"\"\"]\"\n"
            "reference,1,1,9,0.003,2,\n");
  EXPECT_EQ(runReport(path, {.csv = true, .top = 1, .itemsets = true, .source = ItemsetSource::stream}),
            "source,size,rank,count,support,items,names\nstream,1,1,9,0.003,2,[null]\n");
  // The aligned form rounds support to four decimals and ends the line at the last filled column,
  // with no trailing blanks.
  EXPECT_EQ(runReport(path, {.top = 1, .itemsets = true, .source = ItemsetSource::reference}),
            "source    size  rank     count   support  items             names\n"
            "reference    1     1         9    0.0030  2\n");
  // Asking for a source the record lacks is a fault, not an empty table.
  EXPECT_EQ(
      testing::failureOf([&] { runReport(path, {.itemsets = true, .source = ItemsetSource::exact}); }),
      std::make_pair(path + ": the record holds no exact top K; make it with 'skarnel run --json FILE --exact'\n", 1));
}

}  // namespace
}  // namespace skarnel::tools
