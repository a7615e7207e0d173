// `skarnel stream` end to end: every snapshot against the stream result of
// `skarnel run` over the same batches (random streams and two real data
// sets, on one thread and several), the word formats with names, the
// sources (standard input, a followed file, a named pipe), bad data, stop
// signals, and outputs that fail.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <csignal>
#include <deque>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/e2e_util.h"
#include "support/printed_run.h"
#include "support/random_stream.h"
#include "support/transaction_data.h"

namespace skarnel {
namespace {

namespace fs = std::filesystem;
using e2e::RunResult;
using e2e::Started;
using e2e::TempDir;
using Json = nlohmann::json;

// Drives the `stream` command as a separate process in a temporary folder and judges it by its
// JSON lines, its error text and its exit status. Input that is complete from the start goes
// through one blocking `e2e::run`. Tests that must act while the process is alive use `Started`,
// and they wait for output to appear before they send a signal or more data. Successful streams
// end with one "end" line after the snapshots, so line counts are one higher than snapshot counts.
// That line's "transactions" figure includes the "dropped" ones, which filled no batch.
std::vector<Json> jsonLines(const std::string& text) {
  std::vector<Json> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(Json::parse(line));
  return lines;
}

// A snapshot's "top" lists in the form of a printed result block.
e2e::Block topOf(const Json& snapshot) {
  e2e::Block block;
  for (const Json& size : snapshot["sizes"]) {
    // The list for a size is added before its entries are read, so a size with an empty "top"
    // still takes its place and later sizes stay aligned with the printed block.
    block.emplace_back();
    for (const Json& one : size["top"]) block.back().push_back({one["items"].get<std::vector<int>>(), one["count"]});
  }
  return block;
}

// --- Every snapshot is the stream result of a finite run -------------------

// A configuration and its data, streamed whole and run over each first b
// batches.
struct EquivalenceCase {
  std::string name;
  fs::path config;  // its dataFile is the stream's data
  fs::path data;
  // Sets both the number of snapshots expected and the number of finite runs made, so a case costs
  // one stream and this many runs.
  int batches = 0;  // whole batches in the data
  // Must equal the R in the configuration file: it is not passed to either command, only used to
  // work out how many transactions b batches hold.
  int R = 0;
  int maxTransSize = 0;  // the configuration's
  // Overwritten by the test, which takes each case through 1 and 4 threads.
  int threads = 1;
};

// Goes up two levels from the fixtures folder: a/b/c leads to a/examples.
fs::path examples() { return fs::path(SKARNEL_FIXTURES).parent_path().parent_path() / "examples"; }

// A failed ASSERT returns from this function only, so the caller goes on to its next case; the
// trace tells which case and thread count failed.
void expectSnapshotsAreRuns(const EquivalenceCase& c) {
  SCOPED_TRACE(c.name + " at " + std::to_string(c.threads) + " threads");
  TempDir dir;
  const std::string threads = std::to_string(c.threads);
  const RunResult streamed =
      e2e::run(dir.path(), {.args = {"stream", "-c", c.config.string(), "--data", c.data.string(), "--set",
                                     "maxTransSize=" + std::to_string(c.maxTransSize), "-j", threads},
                            .captureErr = true});
  ASSERT_EQ(streamed.status, 0) << streamed.err;
  const std::vector<Json> lines = jsonLines(streamed.out);
  // One snapshot per whole batch and the end line. This has to stop the function on failure,
  // because the loop below indexes `lines` by batch.
  ASSERT_EQ(lines.size(), static_cast<size_t>(c.batches) + 1);
  // The run is cut off after b * R transactions: with R 800, batch 3 is compared with a run that
  // reads 2400.
  for (int b = 1; b <= c.batches; ++b) {
    // numTrans far above R: no count of a batch is held back for reaching the total.
    const RunResult run = e2e::run(
        dir.path(), {.args = {"run", "-c", c.config.string(), "--set", "noOfTransRead=" + std::to_string(b * c.R),
                              "--set", "numTrans=2000000000", "-j", threads}});
    ASSERT_EQ(run.status, 0) << run.out;
    const Json& snapshot = lines[static_cast<size_t>(b - 1)];
    EXPECT_EQ(snapshot["batch"], b);
    EXPECT_EQ(snapshot["transactions"], b * c.R);
    EXPECT_EQ(topOf(snapshot), e2e::parseBlock(run.out, "Stream Result\n")) << "after batch " << b;
  }
}

// Random streams written as configuration folders (kept for the test's length).
std::vector<EquivalenceCase> randomCases(std::deque<testing::StreamFolder>& folders) {
  // The cases hold only paths into the folders, so the folders belong to the caller and must
  // outlive them. A deque keeps its elements in place as it grows at the end.
  std::vector<EquivalenceCase> cases;
  // The fixed seed gives the same eight streams each time, so a failure can be repeated.
  std::mt19937 rng(1807);
  for (int i = 0; i < 8; ++i) {
    const testing::RandomStream s = testing::makeStream(rng);
    // The first two numbers change together with i % 3 and the last with i % 4; as 3 and 4 share
    // no factor, the eight folders get eight different combinations.
    folders.emplace_back(s, 1 + i % 3, i % 3, 1 + i % 4);
    const fs::path config = folders.back().config();
    // Integer division leaves out an unfinished last batch, for which no snapshot is expected: 47
    // transactions with R 10 count as 4 batches.
    const int whole = static_cast<int>(s.transactions.size()) / s.R;
    cases.push_back(
        {"random stream " + std::to_string(i), config, config.parent_path() / "data.txt", whole, s.R, s.maxTransSize});
  }
  return cases;
}

TEST(StreamSnapshots, EqualTheStreamResultOfARunOverTheSameBatches) {
  std::deque<testing::StreamFolder> folders;
  std::vector<EquivalenceCase> cases = randomCases(folders);
  // Ten batches of 800 cover the first 8000 transactions; the groceries case below covers 16 * 600
  // = 9600.
  cases.push_back({"mushroom", examples() / "configSample.txt", examples() / "mushroom.txt", 10, 800, 23});
  cases.push_back({"groceries", e2e::fixture("groceries") / "configSample.txt",
                   e2e::fixture("groceries") / "groceries.txt", 16, 600, 32});
  // Taken by value, so the thread count can be set without changing the list.
  for (EquivalenceCase c : cases) {
    for (int threads : {1, 4}) {
      c.threads = threads;
      expectSnapshotsAreRuns(c);
    }
  }
}

// --- Word formats ----------------------------------------------------------

TEST(StreamWords, CsvBasketsWithQuotedNamesOnStandardInputGiveTheNames) {
  TempDir dir;
  // Numbers go to names in order of first appearance: "milk, whole" 0, bread 1, say "cheese" 2,
  // eggs 3. The baskets are therefore {0, 1}, {1, 2} and {0, 1, 3}, which gives bread a count of
  // 3, milk 2 and the pair {0, 1} 2. The quoted comma and the doubled quotes must not split or end
  // a name.
  dir.write("baskets.csv", "\"milk, whole\",bread\nbread,\"say \"\"cheese\"\"\"\n\"milk, whole\",bread,eggs\n");
  // R 3 makes the three baskets exactly one batch, so nothing is dropped at the end of the input.
  const RunResult r = e2e::run(
      dir.path(), {.args = {"stream", "--format", "csv", "--set", "R=3", "--set", "K=2", "--set", "expectedK=2"},
                   .captureErr = true,
                   .stdinFrom = "cat baskets.csv"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<Json> lines = jsonLines(r.out);
  ASSERT_EQ(lines.size(), 2u);
  const Json& top1 = lines[0]["sizes"][0]["top"];
  // Whole objects are compared, so an additional or missing key fails as well as a wrong value.
  EXPECT_EQ(top1[0], Json::parse(R"({"items": [1], "names": ["bread"], "count": 3})"));
  EXPECT_EQ(top1[1], Json::parse(R"({"items": [0], "names": ["milk, whole"], "count": 2})"));
  EXPECT_EQ(lines[0]["sizes"][1]["top"][0],
            Json::parse(R"({"items": [0, 1], "names": ["milk, whole", "bread"], "count": 2})"));
  EXPECT_EQ(lines[1], Json::parse(R"({"end": "input", "batches": 1, "transactions": 3, "dropped": 0})"));
}

// --- Sources ---------------------------------------------------------------

// The transaction lines of `count` transactions of the program's format.
std::string ownTransactions(int count, int shift = 0) { return testing::dataText(testing::cycleData(count, shift)); }

// Counts line ends, not lines, so a last line that is still being written is not taken for a
// finished snapshot.
size_t linesIn(const fs::path& file) {
  std::error_code error;
  // The tests poll before the process may have created its output; a file that is not there yet
  // counts as empty.
  if (!fs::exists(file, error)) return 0;
  const std::string text = e2e::readFile(file);
  return static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
}

// The stream is closed on return, which flushes the text, so a process following the file can see
// it from then on.
void append(const fs::path& file, const std::string& text) {
  std::ofstream out(file, std::ios::app | std::ios::binary);
  out << text;
}

TEST(StreamSources, AFollowedFileIsReadAsItGrowsUntilASignal) {
  TempDir dir;
  dir.write("live.txt", ownTransactions(10));
  const std::vector<std::string> args = {"stream", "--data", "live.txt", "--follow", "--set", "numItem=20",
                                         "--set",  "R=10",   "--set",    "K=3",      "-j",    "4"};
  Started s(dir.path(), args, {.stdinFrom = "/dev/null", .stdoutTo = (dir / "out.ndjson").string()});
  // On four threads too a batch is answered while the file is quiet, not when the next one comes.
  ASSERT_TRUE(e2e::waitFor([&] { return linesIn(dir / "out.ndjson") == 1; }));
  append(dir / "live.txt", ownTransactions(15, 3));  // one batch and a half, then a pause
  ASSERT_TRUE(e2e::waitFor([&] { return linesIn(dir / "out.ndjson") == 2; }));
  // Sent only after the second snapshot is in the file, so the signal cannot cost the test a batch
  // it expects.
  s.signal(SIGINT);
  EXPECT_EQ(s.wait(), 0);
  const std::vector<Json> lines = jsonLines(dir.read("out.ndjson"));
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[1]["batch"], 2);
  // 10 + 15 = 25 transactions were read, two batches of 10 used 20 of them, and the 5 of the
  // unfinished batch are dropped.
  EXPECT_EQ(lines[2], Json::parse(R"({"end": "signal", "batches": 2, "transactions": 25, "dropped": 5})"));
}

TEST(StreamSources, ANamedPipeIsReadUntilItsWriterCloses) {
  TempDir dir;
  ASSERT_EQ(::mkfifo((dir / "feed").c_str(), 0600), 0);
  // The reader has to be started first: opening a named pipe for writing blocks until some process
  // has it open for reading.
  Started s(dir.path(), {"stream", "--data", "feed", "--format", "fimi", "--set", "R=4", "--set", "K=1"},
            {.stdinFrom = "/dev/null", .stdoutTo = (dir / "out.ndjson").string()});
  {
    std::ofstream feed(dir / "feed");
    // Items are numbered a 0, b 1, c 2, d 3. The first four transactions fill the batch, where b
    // occurs three times and a and c twice; the line with d is the fifth and is dropped. Leaving
    // the block closes the pipe, which ends the input; waiting for the process inside the block
    // would hang.
    feed << "a b\nb c\n\nc a\nb\nd\n";  // an empty line is no transaction
  }
  EXPECT_EQ(s.wait(), 0);
  const std::vector<Json> lines = jsonLines(dir.read("out.ndjson"));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0]["sizes"][0]["top"][0], Json::parse(R"({"items": [1], "names": ["b"], "count": 3})"));
  EXPECT_EQ(lines[1], Json::parse(R"({"end": "input", "batches": 1, "transactions": 5, "dropped": 1})"));
}

// --- Faults ----------------------------------------------------------------

TEST(StreamFaults, BadDataMidStreamNamesTheTransactionAfterTheSnapshotsBeforeIt) {
  TempDir dir;
  // The 23 good transactions are numbers 0 to 22, so the line of length 2 with item 4 twice is
  // number 23. Good data follows it, to show that reading does not go on past the fault.
  dir.write("data.txt", ownTransactions(23) + "2 4 4\n" + ownTransactions(10));
  for (const char* threads : {"1", "4"}) {
    const RunResult r =
        e2e::run(dir.path(), {.args = {"stream", "--set", "numItem=20", "--set", "R=10", "-j", threads, "--set", "K=2"},
                              .captureErr = true,
                              .stdinFrom = "cat data.txt"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "standard input: transaction 23: item 4 repeated\n");
    const std::vector<Json> lines = jsonLines(r.out);
    // Batches 1 and 2 were complete before the fault; the three transactions after them give no
    // snapshot, and a failed stream writes no end line.
    ASSERT_EQ(lines.size(), 2u) << r.out;
    EXPECT_EQ(lines[1]["batch"], 2);
  }
}

TEST(StreamFaults, WordsAndSettingsThatCannotBeTakenGiveOneLine) {
  struct Case {
    std::vector<std::string> args;
    std::string input;
    // Compared in full for status 1 only; a row with status 2 leaves it empty and is checked for a
    // phrase instead.
    std::string err;
    int status;
  };
  // Exactly 1048576 bytes, the longest line allowed; the "y" added in its row makes it one byte
  // too long.
  const std::string longLine(size_t{1} << 20, 'x');
  // Each row breaks one limit by the smallest step where it has a number: a third distinct item
  // with numItem 2, or a length of 100001 against 100000. That last row gives just one item after
  // the length, so it must be refused on the length alone.
  const std::vector<Case> cases = {
      {{"--format", "fimi", "--set", "numItem=2", "--set", "K=1"},
       "a b\nb c\n",
       "standard input: line 2 (transaction 1): item 'c' would be distinct item number 3, past numItem 2 (give a "
       "larger one with --set numItem=N)\n",
       1},
      {{"--format", "fimi"},
       "a\n" + longLine + "y\n",
       "standard input: line 2 (transaction 1): the line is longer "
       "than 1048576 bytes\n",
       1},
      {{"--format", "csv"},
       "a,\"b\n",
       "standard input: line 1 (transaction 0): a quoted item is not closed on its line (items cannot hold line "
       "breaks)\n",
       1},
      {{"--set", "numItem=200000"},
       "100001 1\n",
       "standard input: transaction 0: length 100001: a transaction holds at most 100000 items\n",
       1},
      {{"--set", "R=0"}, "", "--set: R must be at least 1, got 0\n", 1},
      {{"--format", "csv", "--items", "in.txt"},
       "",
       "--items names the ids of the own format; fimi, spmf and csv name their items themselves\n",
       1},
      {{"--items", "in.txt", "--snapshots", "./in.txt"},
       "0\ta\n",
       "--snapshots ./in.txt names the item names, which would be overwritten\n",
       1},
      {{"--set", "numTrans=5"}, "", "", 2},
  };
  TempDir dir;
  for (const Case& c : cases) {
    // The same file is standard input for every row and the `--items` file for two of them. It is
    // rewritten each time, which also undoes anything an earlier row did to it.
    dir.write("in.txt", c.input);
    std::vector<std::string> args = {"stream"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const RunResult r = e2e::run(dir.path(), {.args = args, .captureErr = true, .stdinFrom = "cat in.txt"});
    EXPECT_EQ(r.status, c.status) << c.err;
    EXPECT_EQ(r.out, "") << c.err;
    if (c.status == 1) {
      EXPECT_EQ(r.err, c.err);
    } else {
      EXPECT_NE(r.err.find("is not a setting of a stream"), std::string::npos) << r.err;
    }
  }
}

// On Linux every write to /dev/full fails as if the disk had no space left. Three batches are due,
// so the exact match also shows that the fault is reported once and not per snapshot.
TEST(StreamFaults, AFullDiskEndsItWithOneLineAndStatus1) {
  TempDir dir;
  dir.write("data.txt", ownTransactions(30));
  const RunResult r =
      e2e::run(dir.path(), {.args = {"stream", "--data", "data.txt", "--set", "numItem=20", "--set", "R=10"},
                            .captureErr = true,
                            .stdoutTo = "/dev/full"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "standard output: write failed: No space left on device\n");
}

// An endless producer of the program's format into the process's standard
// input, until the reader goes (a closed pipe is a failed write here too).
class Producer {
 public:
  // Borrows `fd` and does not close it. SIGPIPE is ignored before the thread starts, as otherwise
  // the first write to a closed pipe would kill the test program instead of returning -1.
  explicit Producer(int fd)
      : ignorePipe_(std::signal(SIGPIPE, SIG_IGN)), thread_([this, fd] {
          const std::string chunk = ownTransactions(1000);
          while (!stop_ && ::write(fd, chunk.data(), chunk.size()) > 0) {
          }
        }) {}
  // The flag cannot wake a write that is blocked on a full pipe, so the reading process should
  // have ended before this runs. The old handler comes back only after the join, when no write can
  // raise SIGPIPE any more.
  ~Producer() {
    stop_ = true;
    thread_.join();
    std::signal(SIGPIPE, ignorePipe_);
  }

 private:
  void (*ignorePipe_)(int);
  std::atomic<bool> stop_{false};
  // Declared last on purpose: members are initialized in this order, so the saved handler and
  // `stop_` are ready before the thread uses them.
  std::thread thread_;
};

TEST(StreamSignals, SigtermIsAnsweredWithTheEndLineAndStatus0WithinASecond) {
  TempDir dir;
  Started s(dir.path(), {"stream", "--set", "numItem=20", "--set", "R=500"},
            {.stdoutTo = (dir / "out.ndjson").string(), .stderrTo = (dir / "err.txt").string()});
  {
    Producer producer(s.inputFd());
    // At least five, not exactly five, because the producer never pauses and more snapshots can
    // arrive between two polls.
    ASSERT_TRUE(e2e::waitFor([&] { return linesIn(dir / "out.ndjson") >= 5; }));
    const auto sent = std::chrono::steady_clock::now();
    s.signal(SIGTERM);
    EXPECT_EQ(s.wait(), 0) << dir.read("err.txt");
    EXPECT_LT(std::chrono::steady_clock::now() - sent, std::chrono::seconds(1));
  }  // the producer stops at its next write, which fails
  const std::vector<Json> lines = jsonLines(dir.read("out.ndjson"));
  const Json& end = lines.back();
  EXPECT_EQ(end["end"], "signal");
  EXPECT_EQ(end["batches"], static_cast<int64_t>(lines.size()) - 1);
  // Where the signal falls is not known, so the figures are checked against each other: 7 batches
  // with 120 dropped would have to report 3620 transactions.
  EXPECT_EQ(end["transactions"], end["batches"].get<int64_t>() * 500 + end["dropped"].get<int64_t>());
  EXPECT_EQ(dir.read("err.txt"), "");
}

TEST(StreamSignals, AClosedReaderEndsItWithOneLineAndStatus1) {
  TempDir dir;
  Started s(dir.path(), {"stream", "--set", "numItem=20", "--set", "R=500"}, {.stderrTo = (dir / "err.txt").string()});
  // Created after the process, which therefore does not inherit the ignored SIGPIPE, and destroyed
  // before `s` but after the wait below, when the pipe has no reader left.
  Producer producer(s.inputFd());
  char first[64];
  ASSERT_GT(::read(s.outputFd(), first, sizeof first), 0);  // the stream has started
  s.closeOutput();
  EXPECT_EQ(s.wait(), 1);
  EXPECT_EQ(dir.read("err.txt"), "standard output: write failed: Broken pipe\n");
}

// --- Output files ----------------------------------------------------------

TEST(StreamOutputs, SnapshotsAreAppendedAndTheLogHoldsTheBatchLines) {
  TempDir dir;
  dir.write("data.txt", ownTransactions(20));
  dir.write("top.ndjson", "{\"kept\": true}\n");
  // Two batches with `--every 2` give a single snapshot, that of batch 2. Added to the line
  // already in the file and the end line, this makes three.
  const RunResult r =
      e2e::run(dir.path(), {.args = {"stream", "--data", "data.txt", "--set", "numItem=20", "--set", "R=10", "--every",
                                     "2", "--snapshots", "top.ndjson", "--log", "batches.txt"},
                            .captureErr = true});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
  const std::vector<Json> lines = jsonLines(dir.read("top.ndjson"));
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0]["kept"], true);
  EXPECT_EQ(lines[1]["batch"], 2);
  EXPECT_EQ(lines[2]["end"], "input");
  EXPECT_NE(dir.read("batches.txt").find("~~~~Batch 1~~~~\n"), std::string::npos);
}

// The log path is spelled differently from the data path, so comparing the two as text would miss
// that they are one file. The last check shows the refusal came before the file was opened for
// writing.
TEST(StreamOutputs, OutputsThatWouldOverwriteTheDataAreRefused) {
  TempDir dir;
  dir.write("data.txt", ownTransactions(20));
  const RunResult r =
      e2e::run(dir.path(), {.args = {"stream", "--data", "data.txt", "--log", "./data.txt"}, .captureErr = true});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "--log ./data.txt names the data, which would be overwritten\n");
  EXPECT_EQ(dir.read("data.txt"), ownTransactions(20));
}

TEST(StreamHelp, SaysEveryDefaultAndGivesExamples) {
  TempDir dir;
  const RunResult r = e2e::run(dir.path(), {.args = {"stream", "--help"}});
  EXPECT_EQ(r.status, 0);
  // Short pieces are looked for one by one, so the text around them can change freely, but a
  // changed default must be changed here too.
  for (const char* said : {"K 10, expectedK 3, numItem", "1000000, D 5, sigma 0.1, R 1000, noOfBatch 4", "Default: -",
                           "Default: own", "Default: 1", "Examples:", "100000 items", "\"end\""})
    EXPECT_NE(r.out.find(said), std::string::npos) << said;
}

}  // namespace
}  // namespace skarnel
