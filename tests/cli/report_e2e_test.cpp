// `skarnel report`, end to end: recorded run records against their expected
// tables and CSV, and a bad record ending with one line and status 1.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "support/e2e_util.h"

namespace skarnel {
namespace {

// Runs the built program's `report` subcommand as a child process and judges it by exit status,
// standard output and standard error. Recorded records are read where they lie among the fixtures,
// while made-up ones go into a temporary folder. Faults in a record must give status 1 and one
// line, faults in the arguments status 2. The two round-trip tests chain `run --json`, `report
// --itemsets --csv` and a Python script, so that an independent CSV and JSON reader confirms the
// item names.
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
  // The folder serves as the working directory too, so the cases name their records without a
  // path, and the expected texts are found beside them.
  const auto records = e2e::fixture("records");
  for (const auto& c : cases) {
    const e2e::RunResult r = e2e::run(records, {.args = c.args});
    EXPECT_EQ(r.status, 0) << c.expected;
    EXPECT_EQ(r.out, e2e::readFile(records / c.expected)) << c.expected;
  }
}

// The JSON is cut off inside an array. Only the start of the message is pinned, as the rest is the
// detail after the colon. The first newline being the last character means exactly one line; the
// prefix check is needed beside it, because with empty output npos would equal size() - 1.
TEST(Report, ABadRecordEndsWithOneLine) {
  e2e::TempDir dir;
  dir.write("bad.json", "{\"sizes\": [");
  const e2e::RunResult r = e2e::run(dir.path(), {.args = {"report", "bad.json"}, .captureErr = true});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_TRUE(r.err.starts_with("bad.json: not valid JSON: ")) << r.err;
  EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
}

// Records that are not what `run --json` writes end with one line and
// status 1, in the table and in --csv: before the schema check a number out
// of range aborted (status 134) and deep nesting overflowed the stack.
TEST(Report, HostileRecordsEndWithOneLine) {
  e2e::TempDir dir;
  std::string small = e2e::readFile(e2e::fixture("records") / "small.json");
  // Gives a copy of small.json with the first `from` replaced, so the cases don't build on each
  // other. `from` must occur in the fixture: otherwise find gives npos and replace throws
  // std::out_of_range, which shows that the fixture's text has changed.
  const auto replaced = [&](const std::string& from, const std::string& to) {
    std::string text = small;
    return text.replace(text.find(from), from.size(), to);
  };
  // The two large numbers stop at different stages. 1e400 is beyond the range of a double, so
  // parsing itself fails; 1e300 fits, so the record parses and is refused only when sizes[0].n0 is
  // checked. The nesting is tried both as the whole document and inside a field.
  const struct {
    const char* file;
    std::string text;
    const char* start;  // of the one line
  } cases[] = {
      {"huge.json", replaced("\"n0\": 600", "\"n0\": 1e400"), "huge.json: not valid JSON: number overflow"},
      {"deep.json", std::string(100000, '[') + std::string(100000, ']'), "deep.json: not valid JSON: nested more"},
      {"deep-n0.json", replaced("\"n0\": 600", "\"n0\": " + std::string(100000, '[') + std::string(100000, ']')),
       "deep-n0.json: not valid JSON: nested more"},
      {"n0.json", replaced("\"n0\": 600", "\"n0\": 1e300"), "n0.json: not a run record: sizes[0].n0: expected a"},
      {"file.json", replaced("\"file\": \"data.txt\"", "\"file\": {\"a\": [1]}"),
       "file.json: not a run record: data.file: expected a string, got an object"},
  };
  for (const auto& c : cases) {
    dir.write(c.file, c.text);
    // The plain table, the CSV and the itemsets' CSV must all refuse the record in the same way,
    // which makes 15 runs for the five records. Empty standard output shows that nothing is
    // printed before the record has been checked.
    for (const std::vector<std::string>& extra : {std::vector<std::string>{}, {"--csv"}, {"--itemsets", "--csv"}}) {
      std::vector<std::string> args = {"report", c.file};
      args.insert(args.end(), extra.begin(), extra.end());
      const e2e::RunResult r = e2e::run(dir.path(), {.args = args, .captureErr = true});
      EXPECT_EQ(r.status, 1) << c.file << " " << r.err;
      EXPECT_TRUE(r.err.starts_with(c.start)) << r.err;
      EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
      EXPECT_EQ(r.out, "");
    }
  }
}

#ifndef SKARNEL_SANITIZED  // the sanitizers' shadow memory does not fit under an address-space limit
// A record too large for the memory left ends with one line, status 1: no
// abort while the half-read record is freed.
TEST(Report, OutOfMemoryIsOneLine) {
  // Starts from a good record and adds 200000 well-formed itemsets, so that size is the only thing
  // that can stop the reading.
  nlohmann::json record = nlohmann::json::parse(e2e::readFile(e2e::fixture("records") / "small.json"));
  nlohmann::json many = nlohmann::json::array();
  for (int i = 0; i < 200000; ++i) many.push_back({{"items", {1, 2, 3}}, {"names", {"a", "b", "c"}}, {"count", i}});
  record["sizes"][0]["stream"] = std::move(many);
  e2e::TempDir dir;
  dir.write("big.json", record.dump());
  // Both forms go through the same check; only --top takes a value, hence the extra argument
  // below.
  for (const char* form : {"--top", "--itemsets"}) {
    std::vector<std::string> args = {"report", "big.json", form};
    if (std::string(form) == "--top") args.push_back("1");
    // `limits` is shell text put before the command. ulimit -v counts in KiB, so 65536 allows 64
    // MiB of address space, and it binds the child's shell, not the test process.
    const e2e::RunResult r = e2e::run(dir.path(), {.args = args, .captureErr = true, .limits = "ulimit -v 65536"});
    EXPECT_EQ(r.err, "big.json: out of memory while reading the record\n") << form;
    EXPECT_EQ(r.status, 1) << form;
  }
}
#endif

// Names with commas, quotes and letters outside ASCII come through a run,
// `report --itemsets --csv`, Python's csv module and json.loads unchanged.
TEST(Report, ItemsetNamesSurviveACsvReaderAndJson) {
  // The items' ids are the positions in `names`, which the script relies on when it turns ids back
  // into names. The names hold the characters that CSV or JSON must quote or escape, and UTF-8
  // bytes of two and three bytes a letter.
  e2e::TempDir dir;
  const std::vector<std::string> names = {"a,b", "say \"hi\", then go", "caf\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac",
                                          "back\\slash;x'"};
  std::string items, data;
  for (size_t i = 0; i < names.size(); ++i) items += std::to_string(i) + "\t" + names[i] + "\n";
  // Each line gives the number of items and then the items. Four lines repeated ten times make the
  // 40 transactions that the configuration below asks for.
  for (int t = 0; t < 10; ++t) data += "4 0 1 2 3\n2 0 1\n3 1 2 3\n1 3\n";
  dir.write("items.txt", items);
  dir.write("data.txt", data);
  dir.write("configSample.txt", e2e::configText({"4", "2", "0.01", "4", "40", "0.5", "data.txt", "tree.txt", "out.txt",
                                                 "1", "4", "40", "0.1", "10", "2"}));
  ASSERT_EQ(e2e::run(dir.path(), {.args = {"run", "--json", "r.json", "--exact"}}).status, 0);
  const e2e::RunResult csv = e2e::run(dir.path(), {.args = {"report", "r.json", "--itemsets", "--csv"}});
  ASSERT_EQ(csv.status, 0) << csv.out;
  dir.write("report.csv", csv.out);
  // The script opens the CSV with newline='' so that the csv module handles line ends itself. Each
  // row is checked against its own ids and count: the divisor 20 is 10 * 2 from the last two
  // tokens, so a count of 5 must come with support 0.25. Changing those tokens means changing the
  // divisor.
  dir.write("check.py",
            "import csv, json, sys\n"
            "names = [l.rstrip('\\n').split('\\t', 1)[1] for l in open('items.txt', encoding='utf-8')]\n"
            "rows = list(csv.DictReader(open('report.csv', newline='', encoding='utf-8')))\n"
            "assert {r['source'] for r in rows} == {'stream', 'reference', 'exact'}, rows\n"
            "for r in rows:\n"
            "    ids = [int(i) for i in r['items'].split()]\n"
            "    assert json.loads(r['names']) == [names[i] for i in ids], r\n"
            "    assert abs(float(r['support']) - int(r['count']) / 20) < 1e-12, r\n"
            "print(len(rows))\n");
  // Standard error is merged into the output so that a failed assertion's traceback appears in the
  // test's message.
  const e2e::RunResult python =
      e2e::detail::runShell("cd " + e2e::detail::shellQuoted(dir.path().string()) + " && python3 check.py 2>&1");
  EXPECT_EQ(python.status, 0) << python.out;
  // The script prints its row count; the lower bound keeps a nearly empty report from passing.
  EXPECT_GT(std::stoi(python.out), 10) << python.out;
}

// The same names from a CSV of baskets, through import, the run in the
// folder it writes, the report and Python's csv module and json.loads.
TEST(Report, ImportedNamesSurviveTheRoundTrip) {
  // In CSV a quote inside a quoted field is doubled, so `say ""hi""` stands for `say "hi"`. The
  // four baskets repeated ten times give 40, and every name occurs in at least one basket of each
  // round.
  e2e::TempDir dir;
  std::string baskets;
  for (int t = 0; t < 10; ++t)
    baskets +=
        "\"a,b\",\"say \"\"hi\"\", then go\",caf\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac,back\\slash;x'\n"
        "\"a,b\",\"say \"\"hi\"\", then go\"\n\"say \"\"hi\"\", then go\",caf\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac\n"
        "back\\slash;x'\n";
  dir.write("baskets.csv", baskets);
  ASSERT_EQ(e2e::run(dir.path(), {.args = {"import", "baskets.csv", "--format", "csv", "-o", "imp"}}).status, 0);
  // The run is given neither configuration nor names: it must find what it needs in the folder
  // that import wrote.
  ASSERT_EQ(e2e::run(dir / "imp", {.args = {"run", "--json", "r.json", "--exact"}}).status, 0);
  const e2e::RunResult csv = e2e::run(dir / "imp", {.args = {"report", "r.json", "--itemsets", "--csv"}});
  ASSERT_EQ(csv.status, 0) << csv.out;
  dir.write("report.csv", csv.out);
  dir.write("check.py",
            "import csv, json\n"
            "want = {'a,b', 'say \"hi\", then go', 'caf\\u00e9 \\u65e5\\u672c', \"back\\\\slash;x'\"}\n"
            "rows = list(csv.DictReader(open('report.csv', newline='', encoding='utf-8')))\n"
            "seen = {n for r in rows for n in json.loads(r['names'])}\n"
            "assert seen == want, seen\n"
            "print(len(rows))\n");
  const e2e::RunResult python =
      e2e::detail::runShell("cd " + e2e::detail::shellQuoted(dir.path().string()) + " && python3 check.py 2>&1");
  EXPECT_EQ(python.status, 0) << python.out;
  EXPECT_GT(std::stoi(python.out), 4) << python.out;
}

// Two different faults: --source without --itemsets, and --source with a value outside its list.
// Both give status 2, unlike a bad record's status 1, although small.json itself can be read.
TEST(Report, SourceWithoutItemsetsIsAUsageError) {
  const e2e::RunResult r =
      e2e::run(e2e::fixture("records"), {.args = {"report", "small.json", "--source", "stream"}, .captureErr = true});
  EXPECT_EQ(r.err, "--source picks the itemsets' rows: give it with --itemsets\n");
  EXPECT_EQ(r.status, 2);
  const e2e::RunResult bad = e2e::run(
      e2e::fixture("records"), {.args = {"report", "small.json", "--itemsets", "--source", "foo"}, .captureErr = true});
  EXPECT_EQ(bad.err,
            "skarnel report: --source: expected stream, reference or exact, got 'foo' (see 'skarnel report --help')\n");
  EXPECT_EQ(bad.status, 2);
}

// Only the status and the empty standard output are pinned here, not the wording of the message.
TEST(Report, ANegativeTopIsAUsageError) {
  const e2e::RunResult r =
      e2e::run(e2e::fixture("records"), {.args = {"report", "small.json", "--top", "-1"}, .captureErr = true});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
}

}  // namespace
}  // namespace skarnel
