// The binary's start-up, end to end: messages on standard output and exit
// statuses for the configuration file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/e2e_util.h"

namespace skarnel {
namespace {

using e2e::RunResult;
using e2e::TempDir;

// What a run prints once the configuration is accepted. A rejected one prints kReading and then
// its message in place of the second line.
const std::string kStarted = "Reading the config...\nTesting...\n";
const std::string kReading = "Reading the config...\n";

// The baseline the tests change token by token. They count on its numItem being 6 and its numTrans
// 8, which the boundary cases in FixedChecks sit on and just above.
std::vector<std::string> validTokens() { return e2e::eightTransactionTokens(); }

// Changes are pairs of token number and new text, numbered from 1 as in the program's messages.
std::vector<std::string> with(const e2e::TokenChanges& changes) { return e2e::withTokens(validTokens(), changes); }

// Runs the binary in a new directory holding `config` (when given) and e2e::kEightTransactions.
RunResult runWith(const std::string* config) {
  // The directory lasts only for this call, so a test that has to look at files after the run must
  // make its own.
  TempDir dir;
  dir.write("data.txt", e2e::kEightTransactions);
  if (config != nullptr) dir.write("configSample.txt", *config);
  return e2e::run(dir.path());
}

// Lets a test pass a temporary string, which lives until the call returns. A plain nullptr still
// selects the pointer overload, where it means no configuration file.
RunResult runWith(const std::string& config) { return runWith(&config); }

// The output is compared whole, so nothing may follow the message.
void expectFailure(const RunResult& r, const std::string& message) {
  EXPECT_EQ(r.out, kReading + message);
  EXPECT_EQ(r.status, 1);
}

// A valid configuration starts the stream run; only the start-up lines are
// compared here.
void expectStarted(const RunResult& r) {
  EXPECT_EQ(e2e::firstLines(r.out, 2), kStarted);
  EXPECT_EQ(r.status, 0);
}

TEST(Startup, MissingConfiguration) { expectFailure(runWith(nullptr), "Can't open config. file, configSample.txt.\n"); }

TEST(Startup, ValidConfigurationStarts) { expectStarted(runWith(e2e::configText(validTokens()))); }

TEST(Startup, FixedChecks) {
  struct Row {
    const char* name;
    std::vector<std::pair<size_t, std::string>> changes;
    std::string message;  // "" = accepted
  };
  // Each limit is tried at its last accepted value and one above it. When both are violated only
  // the message about N appears, which fixes the order of the two checks.
  const std::vector<Row> rows = {
      {"N = numItem + 1", {{1, "7"}}, "N > numItem\n"},
      {"N = numItem", {{1, "6"}}, ""},
      {"noOfTransRead = numTrans + 1", {{12, "9"}}, "no. of trans. read > no. of trans in the data set!\n"},
      {"noOfTransRead = numTrans", {{12, "8"}}, ""},
      {"both violated", {{1, "7"}, {12, "9"}}, "N > numItem\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const RunResult r = runWith(e2e::configText(with(row.changes)));
    if (row.message.empty())
      expectStarted(r);
    else
      expectFailure(r, row.message);
  }
}

TEST(Startup, LayoutsOfTheTokens) {
  // Puts the separator after the last token too, so each layout also ends in white space.
  auto joined = [](const std::string& separator) {
    std::string text;
    for (const std::string& token : validTokens()) text += token + separator;
    return text;
  };
  const std::vector<std::pair<const char*, std::string>> layouts = {
      {"all on one line", joined(" ")},
      {"one per line", joined("\n")},
      {"tabs, blank lines and CRLF", "\r\n\t" + joined("\t\r\n\n  ")},
  };
  for (const auto& [name, config] : layouts) {
    SCOPED_TRACE(name);
    expectStarted(runWith(config));
  }
}

TEST(Startup, MalformedAndMissingTokens) {
  expectFailure(runWith(e2e::configText(with({{13, "abc"}}))),
                "configSample.txt: token 13 (sigma) is not a number: 'abc'\n");
  // 6.0 equals the valid value 6 and is refused for its form alone: an integer token may not have
  // a decimal point.
  expectFailure(runWith(e2e::configText(with({{4, "6.0"}}))),
                "configSample.txt: token 4 (numItem) is not an integer: '6.0'\n");
  std::vector<std::string> t = validTokens();
  // Keeps tokens 1 to 11. Tokens 12 to 15 are then all absent, but only the first of them is
  // reported.
  t.resize(11);
  expectFailure(runWith(e2e::configText(t)), "configSample.txt: token 12 (noOfTransRead) is missing\n");
}

TEST(Startup, RejectedRanges) {
  struct Row {
    std::vector<std::pair<size_t, std::string>> changes;
    std::string message;
  };
  // The second row lowers numItem along with N: -2 is not above -1, so the comparison of the two
  // has nothing to object to and the message must be the one about the lower limit of N. The sigma
  // rows expect the value back as it was written.
  const std::vector<Row> rows = {
      {{{1, "0"}}, "N must be at least 1, got 0"},
      {{{1, "-2"}, {4, "-1"}}, "N must be at least 1, got -2"},
      {{{2, "0"}}, "expectedK must be at least 1, got 0"},
      {{{10, "-1"}}, "D must be at least 0, got -1"},
      {{{14, "0"}}, "R must be at least 1, got 0"},
      {{{15, "-1"}}, "noOfBatch must be at least 1, got -1"},
      {{{12, "-8"}}, "noOfTransRead must be at least 0, got -8"},
      {{{13, "0"}}, "sigma must be above 0, got 0"},
      {{{13, "-0.25"}}, "sigma must be above 0, got -0.25"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.message);
    expectFailure(runWith(e2e::configText(with(row.changes))), "configSample.txt: " + row.message + "\n");
  }
}

TEST(Startup, OutFileMustNotNameAFileTheRunKeeps) {
  // Every miner run empties outFile: naming the data, the configuration or
  // the run's own outputs would lose them.
  struct Row {
    const char* outFile;
    const char* names;
  };
  // "./data.txt" is the data file under another spelling, so comparing the names as text would not
  // be enough. debug.txt and time.txt are not in the directory when the run is started, so their
  // refusal cannot depend on finding them there.
  const Row rows[] = {
      {"data.txt", "the data file"}, {"./data.txt", "the data file"}, {"configSample.txt", "the configuration file"},
      {"debug.txt", "the log"},      {"time.txt", "the time file"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.outFile);
    // Made here and not through runWith, because the data file is read back after the run.
    TempDir dir;
    dir.write("data.txt", e2e::kEightTransactions);
    dir.write("configSample.txt", e2e::configText(with({{9, row.outFile}})));
    const RunResult r = e2e::run(dir.path());
    expectFailure(r, "configSample.txt: outFile " + std::string(row.outFile) + " names " + row.names +
                         ", which every miner run would empty\n");
    // The message alone would not show that the refusal came before outFile was emptied.
    EXPECT_EQ(dir.read("data.txt"), e2e::kEightTransactions);
  }
}

}  // namespace
}  // namespace skarnel
