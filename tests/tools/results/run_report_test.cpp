#include "tools/results/run_report.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>

#include "support/files.h"
#include "support/test_util.h"

namespace skarnel::tools {
namespace {

using Json = nlohmann::json;

TEST(RunReport, FaultsNameTheFileOnOneLine) {
  const Json small = Json::parse(e2e::readFile(e2e::fixture("records") / "small.json"));
  Json noSizes = small;
  noSizes.erase("sizes");
  Json textN0 = small;
  textN0["sizes"][0]["n0"] = "600";
  Json noExactRecall = Json::parse(e2e::readFile(e2e::fixture("records") / "groceries.json"));
  noExactRecall["sizes"][2]["exact"]["reference_vs_exact"].erase("recall");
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
      {"no sizes", noSizes.dump(), false, "not a run record: key 'sizes' not found\n"},
      {"no sizes, CSV", noSizes.dump(), true, "not a run record: key 'sizes' not found\n"},
      {"n0 as text", textN0.dump(), false, "not a run record: type must be number, but is string\n"},
      {"no recall against the top K", noExactRecall.dump(), true, "not a run record: key 'recall' not found\n"},
      {"an array", "[1, 2]", false, "not a run record: expected a JSON object\n"},
  };
  e2e::TempDir dir;
  const std::string path = (dir / "record.json").string();
  for (const auto& c : cases) {
    dir.write("record.json", c.text);
    EXPECT_EQ(testing::failureOf([&] { runReport(path, {.csv = c.csv}); }), std::make_pair(path + ": " + c.message, 1))
        << c.what;
  }
  EXPECT_EQ(testing::failureOf([&] { runReport(dir.path().string(), {}); }),
            std::make_pair(dir.path().string() + ": is a folder, not a run record\n", 1));
  EXPECT_EQ(testing::failureOf([&] { runReport((dir / "none.json").string(), {}); }),
            std::make_pair((dir / "none.json").string() + ": cannot be opened: No such file or directory\n", 1));
}

}  // namespace
}  // namespace skarnel::tools
