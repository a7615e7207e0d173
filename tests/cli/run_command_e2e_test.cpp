// `skarnel run` end to end: the recorded runs through the subcommand, from
// other folders and from standard input; every option and override; the
// usage faults, the help and the version.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "engine/config.h"
#include "support/e2e_util.h"
#include "support/recorded_fixtures.h"
#include "support/transaction_data.h"

namespace skarnel {
namespace {

namespace fs = std::filesystem;
using e2e::Fixture;
using e2e::RunResult;
using e2e::TempDir;

// Starts the built program as a child process in temporary folders and checks its status, its
// output and the files it leaves. Many tests run the same small configuration by two routes and
// require equal results through expectSameRun; smallTokens, withToken and writeSmallRun prepare
// those folders. Faults found in the configuration or data are expected on standard output with
// status 1, faults in the arguments on standard error with status 2. Tests of refused runs also
// check that no output file was left behind.
const std::string kStarted = "Reading the config...\nTesting...\n";

// --- The recorded runs -----------------------------------------------------

// How a recorded run is started; each must give the recorded outputs.
enum class Start {
  kRunHere,        // `skarnel run` in the folder of the inputs
  kFromElsewhere,  // `skarnel run -c sub/configSample.txt -o out/deeper`
  kFromAPipe,      // `cat data | skarnel run --data -`, no data file in the folder
};

struct StartCase {
  Fixture fixture;
  Start start;
};

// Pairs every recorded fixture with each way of starting, so a new fixture is tried in all three
// without further code.
std::vector<StartCase> startCases() {
  std::vector<StartCase> cases;
  for (Start start : {Start::kRunHere, Start::kFromElsewhere, Start::kFromAPipe})
    for (const Fixture& f : e2e::recordedFixtures()) cases.push_back({f, start});
  return cases;
}

// Holds no state of its own; it only gives the parameterized test its name and its parameter type.
class RecordedRunStarted : public ::testing::TestWithParam<StartCase> {};

TEST_P(RecordedRunStarted, GivesTheRecordedOutputs) {
  const auto& [f, start] = GetParam();
  TempDir dir;
  if (start == Start::kRunHere) {
    e2e::copyInputs(f, dir.path());
    e2e::expectRecordedOutputs(f, e2e::run(dir.path(), {.args = {"run"}, .captureErr = true}), dir.path());
  } else if (start == Start::kFromElsewhere) {
    // Only the folder of the inputs is made here. Both levels of out/deeper are left for the run
    // to create.
    fs::create_directory(dir / "sub");
    e2e::copyInputs(f, dir / "sub");
    const RunResult r =
        e2e::run(dir.path(), {.args = {"run", "-c", "sub/configSample.txt", "-o", "out/deeper"}, .captureErr = true});
    e2e::expectRecordedOutputs(f, r, dir / "out/deeper");
    // With -o given, nothing may land in the working directory or beside the configuration.
    EXPECT_FALSE(dir.exists("debug.txt") || dir.exists("sub/debug.txt") || dir.exists("out.txt"));
  } else {
    // The data stays in the fixtures and reaches the run only through the pipe, so a run that
    // looked for the file in its folder would fail.
    const std::string data = (e2e::fixture(f.name) / f.dataFile()).string();
    // The recorded outputs must not depend on the number of threads, so each count is compared
    // with the same recording.
    for (const char* threads : {"1", "2", "3", "0"}) {
      SCOPED_TRACE(std::string(threads) + " threads");
      // A fresh folder for each count: files left by an earlier run could otherwise satisfy the
      // comparison.
      TempDir piped;
      fs::copy_file(e2e::fixture(f.name) / "configSample.txt", piped / "configSample.txt");
      const RunResult r = e2e::run(piped.path(), {.args = {"run", "--data", "-", "--threads", threads},
                                                  .captureErr = true,
                                                  .stdinFrom = "cat '" + data + "'"});
      e2e::expectRecordedOutputs(f, r, piped.path());
    }
  }
}

// googletest needs a unique name for each case, hence fixture and start together. kHow is indexed
// by the enum's value, so its entries must stay in the order of Start, and a new start needs an
// entry here.
std::string startCaseName(const ::testing::TestParamInfo<StartCase>& c) {
  static constexpr const char* kHow[] = {"run_here", "from_elsewhere", "from_a_pipe"};
  return e2e::testName(c.param.fixture) + "_" + kHow[static_cast<int>(c.param.start)];
}

INSTANTIATE_TEST_SUITE_P(Fixtures, RecordedRunStarted, ::testing::ValuesIn(startCases()), startCaseName);

// --- A small run for the options -------------------------------------------

// The data file's text of the small run's transactions.
std::string cycleText(int count, int shift = 0) { return testing::dataText(testing::cycleData(count, shift)); }

// The fifteen tokens of the small run, in order.
std::vector<std::string> smallTokens() {
  // The order is the one tokenIndex counts in. Later tests rely on these numbers: 6 items, 40
  // transactions, and 10 and 2 as the last two tokens, which make a range of 20.
  return {"2", "2", "0.01", "6", "40", "0.5", "data.txt", "tree.txt", "out.txt", "1", "4", "40", "0.5", "10", "2"};
}

// Changes one token of the small run and leaves the rest. at() throws for an index outside the
// fifteen, and a negative index would become a huge one in the cast and throw as well.
std::vector<std::string> withToken(const std::string& name, const std::string& value) {
  std::vector<std::string> t = smallTokens();
  t.at(static_cast<size_t>(tokenIndex(name))) = value;
  return t;
}

// A folder with the small run's configuration (`tokens`) and its data.
void writeSmallRun(const TempDir& dir, const std::vector<std::string>& tokens) {
  dir.write("configSample.txt", e2e::configText(tokens));
  dir.write("data.txt", cycleText(60));
  dir.write("other.txt", cycleText(60, 3));
}

// Both runs printed and wrote the same (CPU times aside), `outFile` included.
void expectSameRun(const RunResult& a, const TempDir& aDir, const RunResult& b, const TempDir& bDir,
                   const std::string& outFile) {
  EXPECT_EQ(a.status, b.status);
  EXPECT_EQ(e2e::maskCpuTimes(a.out), e2e::maskCpuTimes(b.out));
  EXPECT_EQ(aDir.read("debug.txt"), bDir.read("debug.txt"));
  EXPECT_EQ(e2e::maskCpuTimes(aDir.read("time.txt")), e2e::maskCpuTimes(bDir.read("time.txt")));
  // For the output file only its presence is compared, not its contents.
  EXPECT_EQ(aDir.exists(outFile), bDir.exists(outFile));
  // Catches a run that ignored an outFile override: out.txt may exist in the second folder only
  // when it is the expected name.
  EXPECT_EQ(bDir.exists("out.txt"), outFile == "out.txt");
}

TEST(RunOverrides, EachTokenSetOnTheCommandLineActsAsInTheFile) {
  // Each override against the same value written into the file: the miner
  // runs re-read tokens 1-9, so numItem and outFile show that they see it.
  const std::vector<std::pair<const char*, const char*>> rows = {
      {"N", "3"},
      {"expectedK", "3"},
      {"minSupport", "0.5"},
      {"numItem", "9"},
      {"numTrans", "45"},
      {"decreaseRate", "0.1"},
      {"dataFile", "other.txt"},
      {"treeFile", "t.txt"},
      {"outFile", "o.txt"},
      {"D", "0"},
      {"maxTransSize", "8"},
      {"noOfTransRead", "30"},
      {"sigma", "0.25"},
      {"R", "5"},
      {"noOfBatch", "3"},
  };
  for (const auto& [name, value] : rows) {
    SCOPED_TRACE(name);
    TempDir edited, overridden;
    writeSmallRun(edited, withToken(name, value));
    writeSmallRun(overridden, smallTokens());
    const RunResult a = e2e::run(edited.path(), {.args = {"run"}, .captureErr = true});
    const RunResult b =
        e2e::run(overridden.path(), {.args = {"run", "--set", std::string(name) + "=" + value}, .captureErr = true});
    ASSERT_EQ(b.status, 0) << b.out << b.err;
    // Only the outFile row changes which file must appear; every other row still expects out.txt.
    expectSameRun(a, edited, b, overridden, std::string(name) == "outFile" ? value : "out.txt");
    // An override applies to the run alone: the configuration file must keep its text.
    EXPECT_EQ(overridden.read("configSample.txt"), e2e::configText(smallTokens()));
  }
}

TEST(RunOverrides, SeveralAndRepeatedSettingsTheLastOfANameWins) {
  TempDir edited, overridden;
  std::vector<std::string> tokens = withToken("R", "5");
  // withToken changes one token only, so the second is set by position. Index 12 is sigma, which
  // the program's messages, counting from 1, call token 13.
  tokens[12] = "0.25";
  writeSmallRun(edited, tokens);
  writeSmallRun(overridden, smallTokens());
  const RunResult a = e2e::run(edited.path(), {.args = {"run"}, .captureErr = true});
  // R is given twice with another name in between. The result must match a file that says R=5, so
  // the earlier R=7 must leave no trace.
  const RunResult b = e2e::run(
      overridden.path(), {.args = {"run", "--set", "R=7", "--set", "sigma=0.25", "--set", "R=5"}, .captureErr = true});
  expectSameRun(a, edited, b, overridden, "out.txt");
}

TEST(RunOverrides, ValuesAreCheckedAsInTheFile) {
  // The first two rows fail on the value alone, the next two against another token: N=7 exceeds 6
  // items, and noOfTransRead=41 exceeds 40 transactions. The last two would overwrite a file in
  // use; in the final row outFile is taken inside the output folder, so debug.txt there meets the
  // log o/debug.txt.
  const std::vector<std::pair<std::vector<std::string>, std::string>> rows = {
      {{"--set", "sigma=abc"}, "--set: token 13 (sigma) is not a number: 'abc'\n"},
      {{"--set", "R=0"}, "--set: R must be at least 1, got 0\n"},
      {{"--set", "N=7"}, "N > numItem\n"},
      {{"--set", "noOfTransRead=41"}, "no. of trans. read > no. of trans in the data set!\n"},
      {{"--set", "outFile=data.txt"},
       "--set: outFile data.txt names the data file, which every miner run would empty\n"},
      {{"--set", "outFile=debug.txt", "-o", "o"},
       "--set: outFile o/debug.txt names the log, which every miner run would empty\n"},
  };
  for (const auto& [args, message] : rows) {
    SCOPED_TRACE(message);
    TempDir dir;
    writeSmallRun(dir, smallTokens());
    std::vector<std::string> command = {"run"};
    command.insert(command.end(), args.begin(), args.end());
    const RunResult r = e2e::run(dir.path(), {.args = command, .captureErr = true});
    EXPECT_EQ(r.out, "Reading the config...\n" + message);
    EXPECT_EQ(r.status, 1);
    // The refusal must come before anything is created, neither the log nor the output folder.
    EXPECT_FALSE(dir.exists("debug.txt"));
    EXPECT_FALSE(dir.exists("o"));
  }
}

// --- Files and folders -----------------------------------------------------

TEST(RunFiles, DataGivenOnTheCommandLineIsReadFromTheWorkingDirectory) {
  // The second folder keeps its configuration in sub and its data outside it. Equal results, with
  // the outputs found in the working directory, show that neither --data nor the outputs follow
  // the configuration's folder.
  TempDir here, there;
  writeSmallRun(here, smallTokens());
  fs::create_directory(there / "sub");
  there.write("sub/configSample.txt", e2e::configText(smallTokens()));
  there.write("mine.txt", cycleText(60));
  const RunResult a = e2e::run(here.path(), {.args = {"run"}, .captureErr = true});
  const RunResult b =
      e2e::run(there.path(), {.args = {"run", "-c", "sub/configSample.txt", "--data", "mine.txt"}, .captureErr = true});
  expectSameRun(a, here, b, there, "out.txt");
  // Without --data the configuration's own dataFile is looked up beside the configuration, as
  // sub/data.txt, which does not exist here. This fault appears only after the second line of
  // output, when the data is opened.
  const RunResult missing = e2e::run(there.path(), {.args = {"run", "-c", "sub/configSample.txt"}, .captureErr = true});
  EXPECT_EQ(missing.out, kStarted + "File sub/data.txt cannot be opened!\n");
}

TEST(RunFiles, TheOutputFolderIsCreatedAndHoldsEveryFile) {
  // Neither a nor a/b exists beforehand, so the run must create both levels. The second list
  // checks that no file is also written to the working directory.
  TempDir dir;
  writeSmallRun(dir, smallTokens());
  const RunResult r = e2e::run(dir.path(), {.args = {"run", "--out-dir", "a/b"}, .captureErr = true});
  ASSERT_EQ(r.status, 0) << r.out;
  for (const char* name : {"a/b/debug.txt", "a/b/time.txt", "a/b/out.txt"}) EXPECT_TRUE(dir.exists(name)) << name;
  for (const char* name : {"debug.txt", "time.txt", "out.txt"}) EXPECT_FALSE(dir.exists(name)) << name;
  // An existing folder is used as it is.
  EXPECT_EQ(e2e::run(dir.path(), {.args = {"run", "-o", "a/b"}, .captureErr = true}).status, 0);
}

TEST(RunFiles, AnOutputFolderThatCannotBeMadeStopsTheRun) {
  TempDir dir;
  writeSmallRun(dir, smallTokens());
  // A regular file stands where a parent folder would be needed, so the path can't be created
  // whatever the permissions are. Its contents are checked at the end.
  dir.write("taken", "a file\n");
  const RunResult r = e2e::run(dir.path(), {.args = {"run", "-o", "taken/sub"}, .captureErr = true});
  EXPECT_EQ(r.status, 1);
  // The output file inside it is found uncreatable with the configuration's
  // own checks, before the folder is tried.
  EXPECT_EQ(r.out,
            "Reading the config...\nconfigSample.txt: outFile taken/sub/out.txt (the output file) cannot be "
            "created: Not a directory\n");
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 2);
  EXPECT_EQ(dir.read("taken"), "a file\n");
  EXPECT_FALSE(dir.exists("debug.txt"));
}

TEST(RunFiles, ItemNames) {
  // Names are known to the run; the outputs keep the ids, so a run with
  // names prints what one without them prints.
  const std::string six = "0\ta\n1\tb\n2\tc\n3\td\n4\te\n5\tf\n";
  // One way of giving names, and the fault it must end with, if there is one.
  struct Row {
    const char* what;
    std::string itemsBeside;  // items.txt beside the configuration ("" = none)
    std::vector<std::string> args;
    std::string fault;  // after "Reading the config...\n"; "" = the run goes on
  };
  // The configuration lies in sub and the other name files in the working directory, so the rows
  // also show where each is looked up: items.txt beside the configuration, --items from the
  // working directory. The bad file has a space where a tab is required; --no-items must keep it
  // from being read at all.
  const std::vector<Row> rows = {
      {"names beside the configuration", six, {}, ""},
      {"names given", "", {"--items", "names.txt"}, ""},
      {"bad names beside the configuration", "0 a\n", {}, "sub/items.txt: line 1: expected '<id><tab><name>'\n"},
      {"bad names left out", "0 a\n", {"--no-items"}, ""},
      {"too few names", "", {"--items", "few.txt"}, "few.txt: names 2 items, but numItem is 6\n"},
      {"missing names", "", {"--items", "none.txt"}, "none.txt: cannot be opened: No such file or directory\n"},
  };
  TempDir plain;
  writeSmallRun(plain, smallTokens());
  // The reference run has no names anywhere, so a row that goes on must match it in output and in
  // files.
  const RunResult want = e2e::run(plain.path(), {.args = {"run"}, .captureErr = true});
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    TempDir dir;
    fs::create_directory(dir / "sub");
    dir.write("sub/configSample.txt", e2e::configText(smallTokens()));
    dir.write("sub/data.txt", cycleText(60));
    dir.write("names.txt", six);
    dir.write("few.txt", "0\ta\n1\tb\n");
    if (!row.itemsBeside.empty()) dir.write("sub/items.txt", row.itemsBeside);
    std::vector<std::string> args = {"run", "-c", "sub/configSample.txt"};
    args.insert(args.end(), row.args.begin(), row.args.end());
    const RunResult r = e2e::run(dir.path(), {.args = args, .captureErr = true});
    if (row.fault.empty()) {
      expectSameRun(want, plain, r, dir, "out.txt");
    } else {
      EXPECT_EQ(r.out, "Reading the config...\n" + row.fault);
      EXPECT_EQ(r.status, 1);
    }
  }
}

TEST(RunFiles, NoOutputNamesAFileTheRunKeeps) {
  // Each would have emptied or replaced a file the run did not create.
  const std::string json = "--json: ";
  // A file there that is no record is refused before the configuration is read.
  const auto notARecord = [](const std::string& name) {
    return name + ": exists and is not a run record; choose another name for --json\n";
  };
  const std::string ignoredRecord = "; choose another name for the record\n";
  struct Row {
    const char* what;
    std::vector<std::string> args;
    std::string fault;  // after "Reading the config...\n"; a file there that is no record: before
  };
  // The rows cover both directions: outFile naming a file in use, and the record naming one.
  // Spellings such as ./items.txt against items.txt must be recognized as the same file. With
  // --no-items the names file is still protected although the run would not read it.
  const std::vector<Row> rows = {
      {"outFile the names beside the configuration",
       {"--set", "outFile=items.txt"},
       "--set: outFile items.txt names the item names items.txt, which every miner run would empty\n"},
      {"outFile the names beside, not read",
       {"--set", "outFile=./items.txt", "--no-items"},
       "--set: outFile ./items.txt names the item names items.txt, which every miner run would empty\n"},
      {"outFile the names given",
       {"--set", "outFile=names.txt", "--items", "names.txt"},
       "--set: outFile names.txt names the item names names.txt, which every miner run would empty\n"},
      {"outFile the record",
       {"--set", "outFile=r.json", "--json", "./r.json"},
       "--set: outFile r.json names the run record ./r.json, which every miner run would empty\n"},
      {"record the log",
       {"--json", "debug.txt"},
       json + "debug.txt names the log debug.txt, which the run reads or writes" + ignoredRecord},
      {"record the log elsewhere",
       {"--json", "o/debug.txt", "-o", "o"},
       json + "o/debug.txt names the log o/debug.txt, which the run reads or writes" + ignoredRecord},
      {"record the time file",
       {"--json", "./time.txt"},
       json + "./time.txt names the time file time.txt, which the run reads or writes" + ignoredRecord},
      {"record the output file",
       {"--json", "out.txt"},
       "configSample.txt: outFile out.txt names the run record out.txt, which every miner run would empty\n"},
      {"record the data", {"--json", "data.txt"}, notARecord("data.txt")},
      {"record a hard link to the data", {"--json", "link.txt"}, notARecord("link.txt")},
      {"record the configuration", {"--json", "configSample.txt"}, notARecord("configSample.txt")},
      {"record the names", {"--json", "items.txt"}, notARecord("items.txt")},
      {"record in a missing folder",
       {"--json", "nodir/r.json"},
       "nodir/r.json: cannot be written: No such file or directory\n"},
  };
  const std::string six = "0\ta\n1\tb\n2\tc\n3\td\n4\te\n5\tf\n";
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    TempDir dir;
    writeSmallRun(dir, smallTokens());
    dir.write("items.txt", six);
    dir.write("names.txt", six);
    // A second name for the data's contents. Writing through link.txt would change data.txt too,
    // which the comparison of data.txt below would show.
    fs::create_hard_link(dir / "data.txt", dir / "link.txt");
    std::vector<std::string> args = {"run"};
    args.insert(args.end(), row.args.begin(), row.args.end());
    const RunResult r = e2e::run(dir.path(), {.args = args, .captureErr = true});
    EXPECT_EQ(r.status, 1);
    // ignoredRecord ends in "the record\n", so those rows fall into the second branch and expect
    // the line about reading the configuration first.
    EXPECT_EQ(r.out, row.fault.ends_with("--json\n") ? row.fault : "Reading the config...\n" + row.fault);
    EXPECT_EQ(dir.read("items.txt"), six);
    EXPECT_EQ(dir.read("names.txt"), six);
    EXPECT_EQ(dir.read("data.txt"), cycleText(60));
    // The list includes the record r.json and the folder o, so a refused run may not leave even an
    // empty output behind.
    for (const char* made : {"debug.txt", "time.txt", "out.txt", "r.json", "o"}) EXPECT_FALSE(dir.exists(made)) << made;
  }
}

TEST(RunFiles, ASecondRunInTheSameFolderIsRefused) {
  // The first run waits on a named pipe for its data, holding the folder;
  // the second is refused without touching a file, and the first then
  // finishes whole.
  TempDir dir, plain;
  writeSmallRun(plain, smallTokens());
  const RunResult want = e2e::run(plain.path(), {.args = {"run"}, .captureErr = true});
  writeSmallRun(dir, smallTokens());
  // The first run goes into the background and blocks on the pipe, which has no writer yet. The
  // loop waits for debug.txt, the sign that the first run has begun to write in the folder;
  // without it the second run could start first and win. The output goes to first.out so that it
  // doesn't mix with the second run's.
  const std::string first = "cd '" + dir.path().string() + "' && mkfifo p.fifo && { '" + SKARNEL_BINARY +
                            "' run --data p.fifo >first.out 2>&1 & } && while [ ! -e debug.txt ]; do sleep 0.02; done";
  // `limits` carries the shell text to run before the command, so the second run starts only when
  // the loop has ended.
  const RunResult second = e2e::run(dir.path(), {.args = {"run"}, .captureErr = true, .limits = first});
  // Supplies the data and so releases the first run. This must come after the second run has
  // returned, or the first could finish early and leave nothing to refuse.
  e2e::writeFile(dir / "p.fifo", cycleText(60));
  EXPECT_EQ(second.status, 1);
  // The message names the folder by its canonical path, so the expected text resolves any symbolic
  // links in the temporary folder's path.
  EXPECT_EQ(second.out, "Reading the config...\n" + fs::canonical(dir.path()).string() +
                            ": another run is writing in this folder; wait for it to end or write to another folder\n");
  // The first run is not a child that can be waited for here, so its end is recognized by its
  // complete output. The debug.txt comparison also shows that the refused run did not disturb the
  // log.
  const auto whole = [&] {
    return e2e::maskCpuTimes(dir.read("first.out")) == e2e::maskCpuTimes(want.out) &&
           dir.read("debug.txt") == plain.read("debug.txt");
  };
  // Polls every 50 ms for at most 1200 rounds, about 60 seconds, and stops as soon as the files
  // match.
  for (int wait = 0; wait < 1200 && !whole(); ++wait) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_TRUE(whole()) << dir.read("first.out");
}

// --- Standard input --------------------------------------------------------

TEST(RunFromStandardInput, AnEndlessSourceIsReadAsFarAsTheRunNeeds) {
  TempDir file, piped;
  writeSmallRun(file, smallTokens());
  std::string same;
  for (int t = 0; t < 40; ++t) same += "2 4 1\n";
  file.write("data.txt", same);
  writeSmallRun(piped, smallTokens());
  const RunResult a = e2e::run(file.path(), {.args = {"run"}, .captureErr = true});
  const RunResult b =
      e2e::run(piped.path(), {.args = {"run", "--data", "-"}, .captureErr = true, .stdinFrom = "yes '2 4 1'"});
  ASSERT_EQ(b.status, 0) << b.out << b.err;
  expectSameRun(a, file, b, piped, "out.txt");
}

// The need is the larger of noOfTransRead and R times noOfBatch. With 10, 3 and 40 it is 40; with
// 10, 3 and 20 it is 30, so 25 transactions are enough for the batches but not for the reference
// range.
TEST(RunFromStandardInput, AStreamThatEndsEarlyOrHoldsBadDataStopsBeforeAnyResult) {
  struct Row {
    const char* what;
    std::vector<std::string> settings;
    std::string input;
    std::string message;
    int batchesDone;
  };
  const std::string needs = " (the stream's batches and the reference range)\n";
  // batchesDone follows from batches of 10: 35 transactions fill three, and 25 would fill two. In
  // the last row twelve good transactions come first, so the bad one has the zero-based number 12
  // and falls in the second batch, with one batch done.
  const std::vector<Row> rows = {
      {"during the batches",
       {"R=10", "noOfBatch=3", "noOfTransRead=40"},
       cycleText(35),
       "standard input: the stream ends after 35 transactions, but the run needs 40" + needs,
       3},
      {"in the reference range past the batches",
       {"R=10", "noOfBatch=3", "noOfTransRead=20"},
       cycleText(25),
       "standard input: the stream ends after 25 transactions, but the run needs 30" + needs,
       2},
      {"empty", {}, "", "standard input: the stream ends after 0 transactions, but the run needs 40" + needs, 0},
      {"bad data",
       {},
       cycleText(12) + "2 0 9\n" + cycleText(30),
       "standard input: transaction 12: item 9 outside 0..5\n",
       1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    TempDir dir;
    writeSmallRun(dir, smallTokens());
    dir.write("input.txt", row.input);
    std::vector<std::string> args = {"run", "--data", "-"};
    // Each setting becomes its own pair of arguments, as --set takes a single NAME=VALUE.
    for (const std::string& s : row.settings) args.insert(args.end(), {"--set", s});
    const RunResult r = e2e::run(dir.path(), {.args = args, .captureErr = true, .stdinFrom = "cat input.txt"});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.out.starts_with(kStarted)) << r.out;
    // The message must be the last line: either after the batches' output, on a line of its own,
    // or directly after the opening lines when no batch was done.
    EXPECT_TRUE(r.out.ends_with("\n" + row.message) || r.out == kStarted + row.message) << r.out;
    EXPECT_EQ(r.out.find("Stream Result"), std::string::npos);
    // Batches are numbered from 0, so three done means that Batch 2 is printed and Batch 3 is not.
    // With none done this text would name Batch -1, which is why it is looked for only under the
    // condition below.
    const std::string last = "~~~~Batch " + std::to_string(row.batchesDone - 1) + "~~~~";
    EXPECT_EQ(r.out.find("~~~~Batch " + std::to_string(row.batchesDone) + "~~~~"), std::string::npos);
    if (row.batchesDone > 0) {
      EXPECT_NE(r.out.find(last), std::string::npos);
    }
  }
}

TEST(RunFromAPipe, ADataFileThatIsNoRegularFileIsReadOnceAsAStream) {
  // A named pipe or /dev/stdin (what a process substitution gives) can be
  // read once only: the run reads it as a stream, with the same outputs.
  const std::string writer = "mkfifo p.fifo && { cat data.txt >p.fifo & }";
  struct Row {
    const char* what;
    std::vector<std::string> args;
    std::string dataFile;  // in the configuration
    std::string before;    // shell command in the folder before the run
    std::string stdinFrom;
  };
  // The second row passes no arguments at all, so the program falls back to configSample.txt and
  // meets the pipe through its dataFile. The third gives /dev/stdin as a path and not as "-", so
  // it must be recognized by the kind of file.
  const std::vector<Row> rows = {
      {"a named pipe given", {"run", "--data", "p.fifo"}, "data.txt", writer, ""},
      {"a named pipe in the configuration, no arguments", {}, "p.fifo", writer, ""},
      {"a pipe by its /dev/stdin name", {"run", "--data", "/dev/stdin"}, "data.txt", "", "cat data.txt"},
  };
  TempDir plain;
  writeSmallRun(plain, smallTokens());
  const RunResult want = e2e::run(plain.path(), {.args = {"run"}, .captureErr = true});
  ASSERT_EQ(want.status, 0);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    TempDir dir;
    writeSmallRun(dir, withToken("dataFile", row.dataFile));
    // The text changes into the folder first, because the pipe and data.txt are named relative to
    // it.
    const std::string before = row.before.empty() ? "" : "cd '" + dir.path().string() + "' && " + row.before;
    const RunResult r =
        e2e::run(dir.path(), {.args = row.args, .captureErr = true, .stdinFrom = row.stdinFrom, .limits = before});
    expectSameRun(want, plain, r, dir, "out.txt");
  }
}

// --- Usage, help and version -----------------------------------------------

TEST(RunUsage, FaultsGiveOneLineOnStandardErrorAndStatus2) {
  // Only the start of each line is compared, since some go on with a list of names or a pointer to
  // the help. The row with R=3 shows that one --set does not take a second setting after it.
  const std::vector<std::pair<std::vector<std::string>, std::string>> rows = {
      {{"bogus"}, "skarnel: unknown subcommand 'bogus'; the subcommands are "},
      {{"--bogus"}, "skarnel: The following argument was not expected: --bogus (see 'skarnel --help')"},
      {{"run", "--bogus"}, "skarnel run: The following argument was not expected: --bogus (see 'skarnel run --help')"},
      {{"run", "extra"}, "skarnel run: The following argument was not expected: extra"},
      {{"run", "-c"}, "skarnel run: --config: 1 required FILE missing"},
      {{"run", "--set", "sigm=1"}, "skarnel run: --set: unknown name 'sigm' (the names are N, expectedK, "},
      {{"run", "--set", "sigma"}, "skarnel run: --set: expected NAME=VALUE, got 'sigma'"},
      {{"run", "--set", "sigma="}, "skarnel run: --set: no value for sigma"},
      {{"run", "--set", "sigma=0.1", "R=3"}, "skarnel run: The following argument was not expected: R=3"},
      {{"run", "--data"}, "skarnel run: --data: 1 required FILE missing"},
  };
  for (const auto& [args, start] : rows) {
    SCOPED_TRACE(start);
    TempDir dir;
    // The folder holds a complete, valid run, so status 2 can come only from the arguments, and a
    // run started by mistake would leave debug.txt.
    writeSmallRun(dir, smallTokens());
    const RunResult r = e2e::run(dir.path(), {.args = args, .captureErr = true});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(r.err.starts_with(start)) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_TRUE(r.err.ends_with("\n")) << r.err;
    EXPECT_FALSE(dir.exists("debug.txt"));
  }
}

TEST(RunUsage, ValueFaultsAreOneLineInTheProgramsWords) {
  // The messages use the long option name even when -j was typed, and -j means --threads for run
  // but --jobs for sweep, with different lower limits. 9999999999 is a whole number but too large
  // for a 32-bit int, so its message adds the limit.
  const std::vector<std::pair<std::vector<std::string>, std::string>> rows = {
      {{"run", "-j", "abc"}, "skarnel run: --threads: a whole number of threads, 0 or more; got 'abc'"},
      {{"run", "-j", "-1"}, "skarnel run: --threads: a whole number of threads, 0 or more; got '-1'"},
      {{"run", "-j", "1e3"}, "skarnel run: --threads: a whole number of threads, 0 or more; got '1e3'"},
      {{"run", "-j", "9999999999"},
       "skarnel run: --threads: a whole number of threads, 0 or more; got '9999999999' (at most 2147483647)"},
      {{"sweep", "--set", "R=1", "-o", "s", "-j", "0"},
       "skarnel sweep: --jobs: a whole number of runs, 1 or more; got '0'"},
      {{"report", "r.json", "--top", "x"}, "skarnel report: --top: a whole number of itemsets, 0 or more; got 'x'"},
      {{"import", "a.txt", "--format", "xml"}, "skarnel import: --format: fimi, spmf, csv, pairs or onehot; got 'xml'"},
  };
  // The folder stays empty. The files named in the rows don't exist, so the value must be refused
  // before any of them is opened.
  TempDir dir;
  for (const auto& [args, line] : rows) {
    const RunResult r = e2e::run(dir.path(), {.args = args, .captureErr = true});
    EXPECT_EQ(r.status, 2);
    // The pointer to the help is built from the text before the first colon: "skarnel run:
    // --threads: ..." gives "skarnel run", hence (see 'skarnel run --help').
    EXPECT_EQ(r.err, line + " (see '" + line.substr(0, line.find(':')) + " --help')\n");
  }
}

TEST(RunUsage, HelpHasExamplesAndNoParserNotation) {
  TempDir dir;
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{{"--help"},
                                                                                    {"run", "--help"},
                                                                                    {"import", "--help"},
                                                                                    {"report", "--help"},
                                                                                    {"sweep", "--help"},
                                                                                    {"stream", "--help"}}) {
    SCOPED_TRACE(args.front());
    const std::string help = e2e::run(dir.path(), {.args = args}).out;
    // These are marks of the argument parser's own notation for types and constraints, which must
    // not reach the user in any of the six help texts.
    for (const char* jargon : {"NONNEGATIVE", "POSITIVE", "Needs:", "Excludes:", ":{", "REQUIRED"})
      EXPECT_EQ(help.find(jargon), std::string::npos) << jargon << "\n" << help;
  }
  EXPECT_NE(e2e::run(dir.path(), {.args = {"--help"}}).out.find("Examples:\n  skarnel import"), std::string::npos);
  EXPECT_NE(e2e::run(dir.path(), {.args = {"run", "--help"}}).out.find("Examples:\n  skarnel run "), std::string::npos);
}

// The help text of `option`: from its name to the next option.
std::string helpOf(const std::string& help, const std::string& option) {
  const size_t at = help.find("\n  " + option);
  if (at == std::string::npos) return "";
  // Starting one character further on keeps the search from finding the newline that begins this
  // very entry. Without a following option the entry runs to the end of the help.
  const size_t next = help.find("\n  -", at + 1);
  return help.substr(at, next == std::string::npos ? std::string::npos : next - at);
}

TEST(RunUsage, HelpDescribesEveryOptionWithItsDefault) {
  TempDir dir;
  const RunResult top = e2e::run(dir.path(), {.args = {"--help"}, .captureErr = true});
  EXPECT_EQ(top.status, 0);
  EXPECT_EQ(top.err, "");
  for (const char* part :
       {"Usage: skarnel [OPTIONS] [SUBCOMMAND]", "Without arguments it runs configSample.txt", "\n  run ", "--version",
        "-h,--help", "skarnel SUBCOMMAND --help", "import, report, sweep and stream print theirs on standard error"})
    EXPECT_NE(top.out.find(part), std::string::npos) << part;

  const RunResult run = e2e::run(dir.path(), {.args = {"run", "--help"}, .captureErr = true});
  EXPECT_EQ(run.status, 0);
  const std::vector<std::pair<const char*, const char*>> options = {
      {"-c,--config FILE", "Default: configSample.txt"},
      {"-o,--out-dir DIR", "Default: the working directory"},
      {"--data FILE", "Default: the configuration's dataFile"},
      {"--set NAME=VALUE", "Default: the file's values"},
      {"--items FILE", "Default: items.txt beside the configuration file when present"},
      {"--no-items", "even when items.txt is present"},
  };
  for (const auto& [option, text] : options) {
    SCOPED_TRACE(option);
    EXPECT_NE(helpOf(run.out, option).find(text), std::string::npos) << run.out;
  }
  // The one-letter names are searched with their comma, as a single letter would be found in
  // almost any text.
  for (const char* name : {"N,", "expectedK", "minSupport", "numItem", "numTrans", "decreaseRate", "dataFile",
                           "treeFile", "outFile", "D,", "maxTransSize", "noOfTransRead", "sigma", "R,", "noOfBatch"})
    EXPECT_NE(helpOf(run.out, "--set").find(name), std::string::npos) << name;
  // The short form must print the same text as --help.
  EXPECT_EQ(e2e::run(dir.path(), {.args = {"run", "-h"}, .captureErr = true}).out, run.out);
}

TEST(RunUsage, Version) {
  TempDir dir;
  const RunResult r = e2e::run(dir.path(), {.args = {"--version"}, .captureErr = true});
  EXPECT_EQ(r.status, 0);
  // regex_match covers the whole output, so nothing may surround the one line. Only the
  // three-number form is fixed, which lets the version change without touching this test.
  EXPECT_TRUE(std::regex_match(r.out, std::regex("skarnel [0-9]+\\.[0-9]+\\.[0-9]+\n"))) << r.out;
  EXPECT_EQ(r.err, "");
}

}  // namespace
}  // namespace skarnel
