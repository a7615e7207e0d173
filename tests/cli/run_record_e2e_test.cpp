// `skarnel run --json FILE [--exact]`, end to end: on every recorded fixture
// the record parses and each figure equals the printed one; a failed run
// leaves no record.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "support/batch_fixture.h"
#include "support/e2e_util.h"
#include "support/printed_run.h"
#include "support/recorded_fixtures.h"

namespace skarnel {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using e2e::TempDir;

// Put in place as run.json before a run so the tests can tell what became of it: a successful run
// must replace it and a failed one must remove it. It has to pass as a run record, because --json
// refuses to overwrite an existing file that is not one.
constexpr const char* kStaleRecord = "{\"parameters\": {}, \"sizes\": []}\n";
// In the order of the tokens in configSample.txt, so that kTokenNames[t] belongs to tokens[t].
// Indexes here start at 0 while token numbers in messages and in configWith start at 1: dataFile
// is index 6 and token 7. The length is also the exact number of parameters a record may have.
constexpr const char* kTokenNames[] = {
    "N", "expectedK",    "minSupport",    "numItem", "numTrans", "decreaseRate", "dataFile", "treeFile", "outFile",
    "D", "maxTransSize", "noOfTransRead", "sigma",   "R",        "noOfBatch"};

// Formats a recorded time with the six decimals of %f, so that it can be compared as text with the
// printed one: 0.0312504 becomes "0.031250".
std::string sixDecimals(const Json& seconds) {
  char text[64];
  std::snprintf(text, sizeof text, "%f", seconds.get<double>());
  return text;
}

// Precision or recall: (size - missing) / size, null when the list is empty.
Json share(size_t size, long long missing) {
  // The size is made signed before the subtraction, which would otherwise be done unsigned. With 4
  // entries and 1 missing the result is 3 / 4 = 0.75; an empty list would divide by zero.
  return size == 0 ? Json()
                   : Json(static_cast<double>(static_cast<long long>(size) - missing) / static_cast<double>(size));
}

// Keeps the items alone and drops the counts, so two lists agree on an itemset even where they
// count it differently.
std::set<std::vector<int>> itemSet(const Json& list) {
  std::set<std::vector<int>> items;
  for (const Json& e : list) items.insert(e.at("items").get<std::vector<int>>());
  return items;
}

// Counts the entries of `list` whose items do not occur in `other`. The direction matters:
// reported against truth gives false positives, truth against reported gives false negatives.
// Vectors compare element by element, so the same items in a different order would count as
// missing.
long long missingFrom(const Json& list, const Json& other) {
  const std::set<std::vector<int>> in = itemSet(other);
  return std::count_if(list.begin(), list.end(),
                       [&](const Json& e) { return !in.contains(e.at("items").get<std::vector<int>>()); });
}

void expectList(const Json& list, const std::vector<std::pair<std::vector<int>, int>>& printed,
                const std::string& what) {
  // A failed ASSERT leaves only this function, which is enough to keep the loop from indexing past
  // the end of a shorter list; the caller goes on with its other checks.
  ASSERT_EQ(list.size(), printed.size()) << what;
  for (size_t i = 0; i < printed.size(); ++i) {
    // Entries are compared position by position, so the record must keep the printed order as well
    // as the printed content.
    EXPECT_EQ(list[i].at("items").get<std::vector<int>>(), printed[i].first) << what << " #" << i;
    EXPECT_EQ(list[i].at("count").get<int>(), printed[i].second) << what << " #" << i;
    // The recorded fixtures run without an items file, so there are no names to attach to an
    // entry.
    EXPECT_FALSE(list[i].contains("names")) << what;
  }
}

void expectParameters(const Json& parameters, const std::vector<std::string>& tokens) {
  // Together with at() below, which throws on a missing key, the equal count means that the record
  // has exactly these names and no extra one.
  ASSERT_EQ(parameters.size(), std::size(kTokenNames));
  for (size_t t = 0; t < std::size(kTokenNames); ++t) {
    const Json& value = parameters.at(kTokenNames[t]);
    // The JSON type chooses the comparison. Numbers with a fraction are compared as float: a token
    // such as 0.1 then matches whether the record wrote 0.1 or the longer decimal form of the
    // nearest float, which would differ as doubles.
    if (value.is_string())
      EXPECT_EQ(value.get<std::string>(), tokens[t]) << kTokenNames[t];
    else if (value.is_number_integer())
      EXPECT_EQ(value.get<long long>(), std::stoll(tokens[t])) << kTokenNames[t];
    else
      EXPECT_EQ(static_cast<float>(value.get<double>()), std::strtof(tokens[t].c_str(), nullptr)) << kTokenNames[t];
  }
}

// CPU times differ from run to run, so the record is held against the output of the same run and
// not against the fixture's expected output.
void expectTimes(const Json& record, const std::string& out) {
  const e2e::PrintedTimes times = e2e::parseTimes(out);
  EXPECT_EQ(sixDecimals(record["stream"].at("cpu_user_s")), times.streamUser);
  EXPECT_EQ(sixDecimals(record["stream"].at("cpu_system_s")), times.streamSystem);
  EXPECT_EQ(sixDecimals(record["reference"].at("cpu_user_s")), times.referenceUser);
  EXPECT_EQ(sixDecimals(record["reference"].at("cpu_system_s")), times.referenceSystem);
  // Wall times are only required to be present and not negative.
  EXPECT_GE(record["stream"].at("wall_s").get<double>(), 0.0);
  EXPECT_GE(record["reference"].at("wall_s").get<double>(), 0.0);
}

void expectRanges(const Json& record, const Json& p, const std::string& out) {
  // Integer division drops an incomplete last batch: 10 transactions read with R = 4 make 2
  // batches, and the record must then say 8 transactions, not 10.
  const long long batches = p["noOfTransRead"].get<long long>() / p["R"].get<long long>();
  long long printedBatches = 0;
  // Counts the batch headings in the output, which gives a figure independent of the division
  // above; the record must agree with both.
  for (size_t at = out.find("~~~~Batch "); at != std::string::npos; at = out.find("~~~~Batch ", at + 1))
    ++printedBatches;
  EXPECT_EQ(record["stream"].at("batches").get<long long>(), printedBatches);
  EXPECT_EQ(record["stream"].at("batches").get<long long>(), batches);
  EXPECT_EQ(record["stream"].at("transactions").get<long long>(), batches * p["R"].get<long long>());
  // The reference covers the last noOfBatch * R transactions read. With 10 read, R = 4 and
  // noOfBatch = 2 the count is 8 and the first is 2. With noOfBatch = 3 the count stays 12, but
  // the first is held at 0 instead of becoming -2.
  const long long count = p["noOfBatch"].get<long long>() * p["R"].get<long long>();
  EXPECT_EQ(record["reference"].at("count").get<long long>(), count);
  EXPECT_EQ(record["reference"].at("first").get<long long>(),
            std::max(0LL, p["noOfTransRead"].get<long long>() - count));
}

// The exact part against both lists, its order, and its counts against a
// count of the data over the reference range.
void expectExact(const Json& size, const Json& record, const testing::Transactions& window, const std::string& what) {
  const Json& exact = size.at("exact");
  const Json& itemsets = exact.at("itemsets");
  // N is the K of the top-K lists: kth_count below is the count of the Nth itemset.
  const auto K = record["parameters"]["N"].get<size_t>();
  for (size_t i = 0; i < itemsets.size(); ++i) {
    const auto items = itemsets[i]["items"].get<std::vector<int32_t>>();
    // The count is taken afresh from the transactions, so an error shared by the record and the
    // printed lists would still show.
    EXPECT_EQ(itemsets[i]["count"].get<int>(), testing::bruteForceCount(window, items)) << what << " #" << i;
    EXPECT_TRUE(std::is_sorted(items.begin(), items.end())) << what;
    // Counts may stay equal or fall from one entry to the next, never rise; the first entry has no
    // predecessor.
    if (i > 0) {
      EXPECT_GE(itemsets[i - 1]["count"].get<int>(), itemsets[i]["count"].get<int>()) << what;
    }
  }
  // With a kth_count the list runs to the end of the ties at that count. For K = 3 the counts 9,
  // 7, 5, 5 are valid with kth_count 5, since both entry K and the last entry have it; 9, 7, 5, 4
  // is one entry too long. A null means that fewer than K itemsets were found.
  if (!exact.at("kth_count").is_null()) {
    // Has to stop the function on failure, because itemsets[K - 1] would be out of range.
    ASSERT_GE(itemsets.size(), K) << what;
    EXPECT_EQ(itemsets[K - 1]["count"], exact["kth_count"]) << what;
    EXPECT_EQ(itemsets.back()["count"], exact["kth_count"]) << what;
  } else {
    EXPECT_LT(itemsets.size(), K) << what;
  }
  // The two comparisons sit at different depths: the stream's figures are directly in the exact
  // part, the reference's in its reference_vs_exact object.
  for (const char* list : {"stream", "reference"}) {
    const Json& against = std::string(list) == "stream" ? exact : exact.at("reference_vs_exact");
    const long long fp = missingFrom(size[list], itemsets), fn = missingFrom(itemsets, size[list]);
    EXPECT_EQ(against.at("false_positives").get<long long>(), fp) << what << " " << list;
    EXPECT_EQ(against.at("false_negatives").get<long long>(), fn) << what << " " << list;
    // Precision divides by the length of the reported list, recall by the length of the exact one.
    // With 5 reported, 2 of them wrong, and 4 exact itemsets, 1 of them not reported, precision is
    // 0.6 and recall 0.75. The values are compared without a tolerance, and null equals null.
    EXPECT_EQ(against.at("precision"), share(size[list].size(), fp)) << what << " " << list;
    EXPECT_EQ(against.at("recall"), share(itemsets.size(), fn)) << what << " " << list;
  }
}

void expectSizes(const Json& record, const std::string& out, const testing::Transactions& window) {
  const std::vector<e2e::PrintedSize> printed = e2e::parseFinalReport(out);
  const e2e::Block stream = e2e::parseBlock(out, "Stream Result\n");
  const e2e::Block reference = e2e::parseBlock(out, "BOMO Result\n");
  const Json& sizes = record.at("sizes");
  // Guards the indexing of sizes[s] in the loop.
  ASSERT_EQ(sizes.size(), printed.size());
  for (size_t s = 0; s < printed.size(); ++s) {
    const Json& size = sizes[s];
    const std::string what = "size " + std::to_string(s + 1);
    // Sizes count from 1 and the array from 0, so sizes[0] holds the itemsets of one item.
    EXPECT_EQ(size.at("size").get<size_t>(), s + 1);
    EXPECT_EQ(size.at("n0").get<long long>(), printed[s].n0) << what;
    EXPECT_EQ(size.at("entries_stored").get<long long>(), printed[s].entries) << what;
    EXPECT_EQ(static_cast<long long>(size.at("stream").size()), printed[s].stream) << what;
    EXPECT_EQ(static_cast<long long>(size.at("reference").size()), printed[s].reference) << what;
    // At this level the reference list is taken as the truth; the same figures against the exact
    // itemsets are in the exact part, checked by expectExact.
    EXPECT_EQ(size.at("false_positives").get<long long>(), printed[s].falsePositives) << what;
    EXPECT_EQ(size.at("false_negatives").get<long long>(), printed[s].falseNegatives) << what;
    EXPECT_EQ(size.at("precision"), share(size["stream"].size(), printed[s].falsePositives)) << what;
    EXPECT_EQ(size.at("recall"), share(size["reference"].size(), printed[s].falseNegatives)) << what;
    expectList(size["stream"], stream[s], what + " stream");
    expectList(size["reference"], reference[s], what + " reference");
    expectExact(size, record, window, what);
  }
}

class RecordedRunRecord : public ::testing::TestWithParam<e2e::Fixture> {};

// Runs the binary once per fixture, then checks the one record in pieces: parameters against the
// configuration, times, ranges and lists against the output, and the exact part against the data
// file.
TEST_P(RecordedRunRecord, EveryFigureEqualsThePrintedOne) {
  const e2e::Fixture& f = GetParam();
  const fs::path source = e2e::fixture(f.name);
  TempDir dir;
  e2e::copyInputs(f, dir.path());
  dir.write("run.json", kStaleRecord);
  const e2e::RunResult r = e2e::run(dir.path(), {.args = {"run", "--json", "run.json", "--exact"}});
  ASSERT_EQ(r.status, 0) << r.out;
  // Only the CPU times are masked here. expectTimes needs them, so it gets the unmasked r.out.
  EXPECT_EQ(e2e::maskCpuTimes(r.out), e2e::readFile(source / "expected" / "stdout.txt"));
  const Json record = Json::parse(dir.read("run.json"));
  const std::vector<std::string> tokens = e2e::configTokens(dir.read("configSample.txt"));
  expectParameters(record.at("parameters"), tokens);
  // Compared as a whole object, so an additional key would fail too. tokens[6] is dataFile.
  EXPECT_EQ(record.at("data"), Json({{"file", tokens[6]}, {"items_file", nullptr}}));
  expectTimes(record, r.out);
  expectRanges(record, record["parameters"], r.out);
  EXPECT_GT(record.at("peak_memory_bytes").get<long long>(), 0);
  // The range comes from the record itself, after expectRanges has checked it against the
  // parameters. tokens[3] is numItem.
  const testing::Transactions window = testing::readTransactions(
      (dir / tokens[6]).string(), std::stoi(tokens[3]), record["reference"]["first"], record["reference"]["count"]);
  expectSizes(record, r.out, window);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, RecordedRunRecord, ::testing::ValuesIn(e2e::recordedFixtures()),
                         [](const auto& testInfo) { return e2e::testName(testInfo.param); });

TEST(RunJson, WithoutExactThereIsNoExactPart) {
  TempDir dir;
  e2e::copyInputs(e2e::recordedFixture("sliding-window"), dir.path());
  const e2e::RunResult r = e2e::run(dir.path(), {.args = {"run", "--json", "run.json"}});
  ASSERT_EQ(r.status, 0) << r.out;
  const Json record = Json::parse(dir.read("run.json"));
  for (const Json& size : record.at("sizes")) EXPECT_FALSE(size.contains("exact"));
}

// --- Failures ----------------------------------------------------------------

// The sliding-window fixture's configuration with token `token` (1-based) set to `value`.
std::string configWith(size_t token, const std::string& value) {
  // Token numbers start at 1, which leaves 0 free to mean the unchanged configuration; `value` is
  // then ignored.
  const std::vector<std::string> tokens =
      e2e::configTokens(e2e::readFile(e2e::fixture("sliding-window") / "configSample.txt"));
  return e2e::configText(token > 0 ? e2e::withTokens(tokens, {{token, value}}) : tokens);
}

TEST(RunJson, AFailedRunLeavesNoRecord) {
  const std::string data = e2e::readFile(e2e::fixture("sliding-window") / "data.txt");
  // Token 7 is dataFile and token 14 is R. The bad data puts two lines ahead of the fixture's own:
  // transactions are numbered from 0, so item 99 on the second line is reported in transaction 1.
  const struct {
    const char* what;
    std::string config;
    std::string data;
    int status;
    const char* message;
  } cases[] = {
      {"missing data file", configWith(7, "none.txt"), data, 1, "File none.txt cannot be opened!\n"},
      {"bad configuration", configWith(14, "0"), data, 1, "configSample.txt: R must be at least 1, got 0\n"},
      {"bad data", configWith(0, ""), "2 39 3\n1 99\n" + data, 1, "data.txt: transaction 1: item 99 outside 0..52\n"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    dir.write("configSample.txt", c.config);
    dir.write("data.txt", c.data);
    // Without an earlier record the last check would pass even if the run never touched the file.
    dir.write("run.json", kStaleRecord);
    const e2e::RunResult r = e2e::run(dir.path(), {.args = {"run", "--json", "run.json", "--exact"}});
    EXPECT_EQ(r.status, c.status) << c.what;
    // Only the end is compared, as the failures come at different stages and follow different
    // amounts of output.
    EXPECT_TRUE(r.out.ends_with(c.message)) << c.what << ": " << r.out;
    EXPECT_FALSE(dir.exists("run.json")) << c.what;
  }
}

// The output stops after the first line and debug.txt does not exist, so the path is tried before
// any mining starts. The missing folder is not created either.
TEST(RunJson, ARecordThatCannotBeWrittenIsFoundBeforeTheRun) {
  TempDir dir;
  e2e::copyInputs(e2e::recordedFixture("sliding-window"), dir.path());
  const e2e::RunResult r = e2e::run(dir.path(), {.args = {"run", "--json", "missing/run.json"}});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "Reading the config...\nmissing/run.json: cannot be written: No such file or directory\n");
  EXPECT_FALSE(dir.exists("debug.txt"));
  EXPECT_FALSE(dir.exists("missing"));
}

// The message is the whole output, without the line about reading the configuration, so the
// refusal comes first. The three paths are the run's two inputs and a directory; the inputs must
// be unchanged afterwards.
TEST(RunJson, AFileThatIsNoRecordIsNeverReplaced) {
  TempDir dir;
  const fs::path source = e2e::fixture("sliding-window");
  e2e::copyInputs(e2e::recordedFixture("sliding-window"), dir.path());
  for (const char* path : {"configSample.txt", "data.txt", "."}) {
    const e2e::RunResult r = e2e::run(dir.path(), {.args = {"run", "--json", path}});
    EXPECT_EQ(r.status, 1) << path;
    EXPECT_EQ(r.out, std::string(path) + ": exists and is not a run record; choose another name for --json\n");
  }
  EXPECT_EQ(dir.read("configSample.txt"), e2e::readFile(source / "configSample.txt"));
  EXPECT_EQ(dir.read("data.txt"), e2e::readFile(source / "data.txt"));
  EXPECT_FALSE(dir.exists("debug.txt"));
}

TEST(RunJson, TheStreamSaysHowManyThreadsRan) {
  // One per core is one per core this process may use: two under taskset.
  const struct {
    std::vector<std::string> args;
    // Shell text that narrows the run: $$ is the shell's own process id, so taskset binds that
    // shell to cores 0 and 1 and what it starts inherits the limit. With -j 0 the record must then
    // say 2 threads.
    std::string limits;
    int threads;
  } cases[] = {
      {{"-j", "3"}, "", 3},
      {{"-j", "0"}, "command -v taskset >/dev/null && taskset -p -c 0,1 $$ >/dev/null", 2},
  };
  for (const auto& c : cases) {
    TempDir dir;
    e2e::copyInputs(e2e::recordedFixture("sliding-window"), dir.path());
    std::vector<std::string> args = {"run", "--json", "run.json"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const e2e::RunResult r = e2e::run(dir.path(), {.args = args, .limits = c.limits});
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(nlohmann::json::parse(dir.read("run.json"))["stream"].at("threads").get<int>(), c.threads);
  }
}

TEST(RunJson, ASweepRunsOnePerUsableCoreAtOnce) {
  TempDir dir;
  e2e::copyInputs(e2e::recordedFixture("sliding-window"), dir.path());
  const e2e::RunResult r =
      e2e::run(dir.path(), {.args = {"sweep", "--set", "sigma=0.1,0.2,0.3,0.4", "-o", "sw", "--no-progress"},
                            .captureErr = true,
                            .limits = "command -v taskset >/dev/null && taskset -p -c 0,1 $$ >/dev/null"});
  // Four sigma values make four runs, and two usable cores let two of them go at once.
  EXPECT_EQ(e2e::firstLines(r.out, 1), "4 runs, 2 at a time: 4 ok, 0 failed\n") << r.out << r.err;
  const nlohmann::json record = nlohmann::json::parse(dir.read("sw/runs/sigma-0.1/run.json"));
  EXPECT_EQ(record["stream"].at("threads").get<int>(), 1);  // the two cores shared by two runs
}

// In the CSV, soda and whole milk are each in 4 baskets and soda is expected first. The quoted
// "cream cheese, light" is one item: split at its comma it would make 5 items and N = 5 instead of
// 4. In the pairs, soda is in 3 baskets and milk and bread in 2 each, so N is 3.
TEST(RunFromDataAlone, AnyImportLayoutRunsWithoutAConfiguration) {
  // An empty folder but the data: imported for the run alone, run with the
  // configuration import writes and the settings given, names in the record.
  const std::string csv =
      "whole milk,\"cream cheese, light\"\nsoda,whole milk\nsoda\nbread,soda\nwhole milk,bread\n"
      "soda,bread,whole milk\n";
  const std::string pairs = "1 milk\n1 soda\n2 soda\n3 bread\n3 soda\n4 milk\n4 bread\n";
  const struct {
    const char* file;
    std::string text;
    std::vector<std::string> options;
    std::string topName;  // the most frequent item of size 1
    int n;                // K: the import's 10, at most numItem, or the one set
  } cases[] = {
      {"baskets.csv", csv, {}, "soda", 4},
      {"baskets.csv", csv, {"--set", "N=2"}, "soda", 2},
      {"rows.txt", pairs, {"--format", "pairs"}, "soda", 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    TempDir dir;
    dir.write(c.file, c.text);
    std::vector<std::string> args = {"run", "--data", c.file, "--json", "run.json"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const e2e::RunResult r = e2e::run(dir.path(), {.args = args, .captureErr = true});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const nlohmann::json record = nlohmann::json::parse(dir.read("run.json"));
    EXPECT_EQ(record["data"].at("file"), c.file);
    EXPECT_EQ(record["parameters"].at("N").get<int>(), c.n);
    EXPECT_EQ(record["sizes"][0]["stream"][0]["names"][0], c.topName) << record["sizes"][0].dump();
    // The files an import would make must not be left in the user's folder.
    for (const char* made : {"configSample.txt", "data.txt", "items.txt"}) EXPECT_FALSE(dir.exists(made)) << made;
  }
  TempDir bad;
  // The length is given because the text holds a NUL byte; without it the string would end after
  // "a,b" and the file would be valid.
  bad.write("bad.csv", std::string("a,b\0c\n", 6));
  const e2e::RunResult r = e2e::run(bad.path(), {.args = {"run", "--data", "bad.csv"}, .captureErr = true});
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(r.out.starts_with("Reading the config...\nbad.csv: ")) << r.out;
  // Two line ends: the line about reading the configuration and a single message.
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 2) << r.out;
}

// The folder holds no configuration, yet nothing is printed on standard output and the status is
// 2, not 1: the options are refused before any file is looked for.
TEST(RunJson, ExactNeedsARecord) {
  TempDir dir;
  const e2e::RunResult r = e2e::run(dir.path(), {.args = {"run", "--exact"}, .captureErr = true});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
}

}  // namespace
}  // namespace skarnel
