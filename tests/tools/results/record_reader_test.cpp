// The record reader against records that are not what `run --json` writes:
// each is refused with one line naming the key, never an abort.
#include "tools/results/record_reader.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>

#include "support/files.h"
#include "support/test_util.h"

namespace skarnel::tools {
namespace {

using Json = nlohmann::json;

// Parses the fixture anew on each call, so a test can alter its copy without touching the one
// another case gets.
Json groceries() { return Json::parse(e2e::readFile(e2e::fixture("records") / "groceries.json")); }

// `record` with `change` made to it, as text.
template <typename Change>
std::string changed(Change change) {
  // The change is made to a parsed copy that is then dumped again, so a case differs from the
  // fixture only in what its lambda does, and the message must point there.
  Json record = groceries();
  change(record);
  return record.dump();
}

TEST(RecordReader, ReadsWhatTheRunWrites) {
  const RunRecordData r = parseRunRecord(groceries().dump(), "g.json");
  EXPECT_EQ(r.N, 7);
  // Only the end of the reference's range is pinned, 9000, not how it splits into first and count.
  EXPECT_EQ(r.referenceFirst + r.referenceCount, 9000);
  ASSERT_EQ(r.sizes.size(), 3u);
  EXPECT_TRUE(r.exact);
  // A name is optional because a record may hold null for an item without one; this itemset has
  // one item and so one name.
  EXPECT_EQ(r.sizes[0].stream[0].names, (std::vector<std::optional<std::string>>{"whole milk"}));
  EXPECT_EQ(r.itemsFile, "groceries.items.txt");
}

TEST(RecordReader, HostileRecordsAreRefusedOnOneLine) {
  // The brackets balance, so the syntax is valid and only the depth limit can refuse it; a parser
  // that recursed once per bracket without a limit could run out of stack.
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  const struct {
    const char* what;
    std::string text;
    const char* message;  // after "r.json: "
  } cases[] = {
      {"a number past double", R"({"parameters": 1e400})", "not valid JSON: number overflow parsing '1e400'\n"},
      {"nested 100,000 deep", deep, "not valid JSON: nested more than 16 deep\n"},
      {"nested inside a key",
       changed([&](Json& r) { r["sizes"][0]["n0"] = Json::parse(std::string(20, '[') + std::string(20, ']')); }),
       "not valid JSON: nested more than 16 deep\n"},
      {"n0 1e300", changed([](Json& r) { r["sizes"][0]["n0"] = 1e300; }),
       "not a run record: sizes[0].n0: expected a whole number from 0 to 9223372036854775807, got 1e+300\n"},
      {"a count past 64 bits", changed([](Json& r) { r["sizes"][1]["stream"][0]["count"] = UINT64_MAX; }),
       "not a run record: sizes[1].stream[0].count: expected a whole number from 0 to 9223372036854775807, got "
       "1.84467e+19\n"},
      {"first + count overflowing", changed([](Json& r) {
         // First plus count would be INT64_MAX + 1, which a signed 64-bit sum cannot hold. The
         // expected range shows the bound used instead: the count may be at most INT64_MAX - first
         // = 5, so 6 is refused.
         r["reference"]["first"] = INT64_MAX - 5;
         r["reference"]["count"] = 6;
       }),
       "not a run record: reference.count: expected a whole number from 0 to 5, got 6\n"},
      {"a negative id", changed([](Json& r) { r["sizes"][0]["stream"][0]["items"][0] = -1; }),
       "not a run record: sizes[0].stream[0].items[0]: expected a whole number from 0 to 9223372036854775807, got "
       "-1\n"},
      {"an object for the data file", changed([](Json& r) {
         r["data"]["file"] = Json::object({{"a", 1}});
       }),
       "not a run record: data.file: expected a string, got an object\n"},
      {"an object for a name", changed([](Json& r) { r["sizes"][0]["stream"][0]["names"][0] = Json::object(); }),
       "not a run record: sizes[0].stream[0].names[0]: expected a string, got an object\n"},
      {"names of another length", changed([](Json& r) { r["sizes"][1]["stream"][0]["names"].push_back("x"); }),
       "not a run record: sizes[1].stream[0].names: expected one name per item, got 3 for 2\n"},
      {"a precision above 1", changed([](Json& r) { r["sizes"][0]["precision"] = 1.5; }),
       "not a run record: sizes[0].precision: expected a number from 0 to 1, got 1.5\n"},
      {"sizes out of order", changed([](Json& r) { r["sizes"][1]["size"] = 3; }),
       "not a run record: sizes[1].size: expected 2\n"},
      {"exact for some sizes only", changed([](Json& r) { r["sizes"][2].erase("exact"); }),
       "not a run record: sizes[2]: the exact top K is recorded for some sizes only\n"},
      {"a control byte in a key", changed([](Json& r) {
         // The literal is split because a hex escape takes every hex digit after it: unsplit, the
         // e and a of "eam" would join \x1b. The expected message names the absent key and leaves
         // the odd one out.
         r.erase("stream"), r["str\x1b"
                              "eam"] = 1;
       }),
       "not a run record: no stream\n"},
  };
  // failureOf gives the message paired with a number, which must be 1 for each case.
  for (const auto& c : cases)
    EXPECT_EQ(testing::failureOf([&] { parseRunRecord(c.text, "r.json"); }),
              std::make_pair(std::string("r.json: ") + c.message, 1))
        << c.what;
}

}  // namespace
}  // namespace skarnel::tools
