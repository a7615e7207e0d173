/*
 * Tests how a configuration of fifteen tokens separated by white space becomes a Params, and which
 * message each fault gives. Tests on file contents start from validTokens, change some entries,
 * write them to a temporary file and hand its path to skarnel_input. failureOf turns the outcome
 * into a pair of message and status, where -1 means that nothing was thrown. Tokens count from 1
 * in messages and tables but from 0 in the vectors, hence the repeated - 1. readMinerConfig and
 * checkUnchanged are tested for the re-read during a run, and the last part lays ConfigOverrides
 * over the file's tokens.
 */
#include "engine/config.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "engine/base/errors.h"
#include "engine/base/output.h"
#include "support/config_text.h"
#include "support/files.h"
#include "support/test_util.h"

namespace skarnel {
namespace {

using e2e::TempDir;
using testing::failureOf;

// The fifteen tokens of a valid configuration, in order.
std::vector<std::string> validTokens() {
  // These values pass the checks, and other tests move them one at a time to a limit: N 10 may
  // rise to numItem 119, noOfTransRead 4800 to numTrans 8124.
  return {"10", "4",  "0.01", "119", "8124", "0.5", "mushroom.txt", "tree.txt", "out.txt",
          "5",  "23", "4800", "0.1", "800",  "4"};
}

// The separator follows the last token as well, and an empty list gives an empty text, which is
// how MissingTokensAreNamed gets its empty file.
std::string joined(const std::vector<std::string>& t, const std::string& separator) {
  std::string text;
  for (const std::string& token : t) text += token + separator;
  return text;
}

// The configuration `text` as configSample.txt in a folder of its own.
struct ConfigFile : e2e::TempFile {
  explicit ConfigFile(const std::string& text) : TempFile("configSample.txt", text) {}
};

TEST(Config, ReadsEveryTokenOfTheConventionalLayout) {
  ConfigFile file(e2e::configText(validTokens()));
  const Params p = skarnel_input(file.path);
  EXPECT_EQ(p.config.N, 10);
  EXPECT_EQ(p.config.expectedK, 4);
  // The expected value is the float nearest to 0.01; the double 0.01 is another number and would
  // not compare equal.
  EXPECT_EQ(p.config.minSupport, 0.01f);
  EXPECT_EQ(p.config.numItem, 119);
  EXPECT_EQ(p.config.numTrans, 8124);
  EXPECT_EQ(p.config.decreaseRate, 0.5f);
  EXPECT_EQ(p.config.dataFile, "mushroom.txt");
  EXPECT_EQ(p.config.treeFile, "tree.txt");
  EXPECT_EQ(p.config.outFile, "out.txt");
  EXPECT_EQ(p.configFile, file.path);
  // N, numItem and numTrans appear a second time in Params under these names, and both copies must
  // agree.
  EXPECT_EQ(p.topK, 10);
  EXPECT_EQ(p.noOfItem, 119);
  EXPECT_EQ(p.noOfTrans, 8124);
  EXPECT_EQ(p.D, 5);
  EXPECT_EQ(p.maxTransSize, 23);
  EXPECT_EQ(p.noOfTransRead, 4800);
  EXPECT_EQ(p.R, 800);
  EXPECT_EQ(p.noOfBatch, 4);
}

TEST(Config, SigmaIsParsedAsFloatAndWidened) {
  ConfigFile file(e2e::configText(validTokens()));
  const Params p = skarnel_input(file.path);
  // This literal is 0.1f widened to double. A parse straight to double would give 0.1, which the
  // next check rules out.
  EXPECT_EQ(p.sigma, 0.10000000149011612);
  EXPECT_NE(p.sigma, 0.1);
}

TEST(Config, LayoutOfTheTokensDoesNotMatter) {
  const std::vector<std::string> layouts = {
      joined(validTokens(), " "),                                                           // all on one line
      joined(validTokens(), "\n"),                                                          // one per line
      joined(validTokens(), "\t \r\n\n  "),                                                 // runs of mixed white space
      "\n\n   " + joined(validTokens(), "  "),                                              // leading blank lines
      e2e::configText(validTokens()).substr(0, e2e::configText(validTokens()).size() - 1),  // no last line end
  };
  // The conventional layout serves as the reference, so a layout passes by giving the same values
  // and not by matching literals.
  ConfigFile reference(e2e::configText(validTokens()));
  const Params want = skarnel_input(reference.path);
  for (size_t i = 0; i < layouts.size(); ++i) {
    SCOPED_TRACE("layout " + std::to_string(i));
    ConfigFile file(layouts[i]);
    const Params p = skarnel_input(file.path);
    EXPECT_EQ(p.config.N, want.config.N);
    EXPECT_EQ(p.config.dataFile, want.config.dataFile);
    EXPECT_EQ(p.config.outFile, want.config.outFile);
    EXPECT_EQ(p.D, want.D);
    EXPECT_EQ(p.sigma, want.sigma);
    // noOfBatch is the last token, so this check would show a token lost or cut where the file
    // ends without a line end.
    EXPECT_EQ(p.noOfBatch, want.noOfBatch);
  }
}

TEST(Config, FileNamesHaveNoLengthLimit) {
  std::vector<std::string> t = validTokens();
  // The two names have 1004 and 604 characters. That is long for a path, but within the 4096
  // characters that a token may have.
  t[6] = std::string(1000, 'd') + ".txt";
  t[8] = "dir/" + std::string(600, 'o');
  ConfigFile file(e2e::configText(t));
  // The reader alone: such an outFile cannot be created, which skarnel_input reports.
  const FilePtr in(std::fopen(file.path.c_str(), "rb"));
  const Params p = parseParams(in.get(), file.path);
  EXPECT_EQ(p.config.dataFile, t[6]);
  EXPECT_EQ(p.config.outFile, t[8]);
}

TEST(Config, MissingFile) {
  TempDir dir;
  const std::string path = (dir / "configSample.txt").string();
  // A file that cannot be opened gets this fixed wording from both readers, without the "path: "
  // prefix that token faults carry.
  EXPECT_EQ(failureOf([&] { skarnel_input(path); }), std::make_pair("Can't open config. file, " + path + ".\n", 1));
  EXPECT_EQ(failureOf([&] { readMinerConfig(path); }), std::make_pair("Can't open config. file, " + path + ".\n", 1));
}

// Token i (1-based) replaced by a text that is not a number of its kind.
TEST(Config, MalformedTokenIsNamed) {
  struct Row {
    size_t token;
    std::string text;
    std::string fault;
  };
  // A token must parse as a whole: "119x" and "0.5.5" start with a valid number and are still
  // refused. "2e1" is a real number but no integer, and 99999999999 is a well-formed integer too
  // large for 32 bits, so it is called out of range instead. Tokens 7 to 9 are file names and have
  // no number format to break.
  const std::vector<Row> rows = {
      {1, "ten", "token 1 (N) is not an integer: 'ten'"},
      {2, "4.5", "token 2 (expectedK) is not an integer: '4.5'"},
      {3, "x", "token 3 (minSupport) is not a number: 'x'"},
      {4, "119x", "token 4 (numItem) is not an integer: '119x'"},
      {5, "-", "token 5 (numTrans) is not an integer: '-'"},
      {6, "0.5.5", "token 6 (decreaseRate) is not a number: '0.5.5'"},
      {10, "five", "token 10 (D) is not an integer: 'five'"},
      {11, "2e1", "token 11 (maxTransSize) is not an integer: '2e1'"},
      {12, "99999999999", "token 12 (noOfTransRead) is out of range: '99999999999'"},
      {13, "0,1", "token 13 (sigma) is not a number: '0,1'"},
      {14, "R", "token 14 (R) is not an integer: 'R'"},
      {15, "", "token 15 (noOfBatch) is missing"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE("token " + std::to_string(row.token));
    std::vector<std::string> t = validTokens();
    // An empty text stands for a missing token, so the list is cut just before it: for token 15,
    // fourteen remain. Written as an empty token it would leave nothing but white space, and any
    // token behind it would move up one place.
    if (row.text.empty())
      t.resize(row.token - 1);
    else
      t[row.token - 1] = row.text;
    ConfigFile file(e2e::configText(t));
    EXPECT_EQ(failureOf([&] { skarnel_input(file.path); }), std::make_pair(file.path + ": " + row.fault + "\n", 1));
  }
}

TEST(Config, MissingTokensAreNamed) {
  const std::vector<std::string> names = {
      "N", "expectedK",    "minSupport",    "numItem", "numTrans", "decreaseRate", "dataFile", "treeFile", "outFile",
      "D", "maxTransSize", "noOfTransRead", "sigma",   "R",        "noOfBatch"};
  // With `kept` tokens in the file the first one missing is number kept + 1, named names[kept]. An
  // empty file therefore reports token 1 (N), and fourteen tokens report token 15 (noOfBatch).
  for (size_t kept = 0; kept < 15; ++kept) {
    SCOPED_TRACE(std::to_string(kept) + " tokens");
    std::vector<std::string> t = validTokens();
    t.resize(kept);
    ConfigFile file(joined(t, " "));
    EXPECT_EQ(
        failureOf([&] { skarnel_input(file.path); }),
        std::make_pair(file.path + ": token " + std::to_string(kept + 1) + " (" + names[kept] + ") is missing\n", 1));
  }
}

// Used by two tables: for the file's checks the message lacks the path prefix and line end unless
// it is one of the two fixed texts, for the overrides it is the complete text.
struct CheckRow {
  std::vector<std::pair<size_t, std::string>> changes;  // token (1-based), new text
  std::string message;                                  // "" = accepted
};

// Each call starts from a new list of valid tokens, so the changes of one row do not reach the
// next.
std::vector<std::string> with(const e2e::TokenChanges& changes) { return e2e::withTokens(validTokens(), changes); }

TEST(Config, ChecksComeInTheirOrder) {
  const std::string n = "N > numItem\n";
  const std::string read = "no. of trans. read > no. of trans in the data set!\n";
  // Rows with several faults pin the order, since only the first failing check speaks: the two
  // fixed messages, then the lower bounds, then reals beyond single precision and sigma's upper
  // bound. N 0 with numItem 0 gets past the first check because 0 > 0 is false, and the lower
  // bound of N reports it. A nan must fail as not above 0, although a condition written as sigma
  // <= 0 would be false for it. 1e40 exceeds the largest float, about 3.4e38, while 3e38 fits.
  const std::vector<CheckRow> rows = {
      {{{1, "120"}}, n},
      {{{1, "119"}}, ""},
      {{{12, "8125"}}, read},
      {{{12, "8124"}}, ""},
      {{{1, "120"}, {12, "8125"}}, n},  // both violated: only the first is reported
      {{{1, "0"}}, "N must be at least 1, got 0"},
      {{{1, "-3"}, {4, "-1"}}, "N must be at least 1, got -3"},
      {{{1, "0"}, {4, "0"}}, "N must be at least 1, got 0"},
      {{{1, "-1"}, {4, "0"}}, "N must be at least 1, got -1"},  // numItem < 1 fails an earlier check
      {{{2, "0"}}, "expectedK must be at least 1, got 0"},
      {{{10, "-1"}}, "D must be at least 0, got -1"},
      {{{10, "0"}}, ""},
      {{{14, "0"}}, "R must be at least 1, got 0"},
      {{{15, "0"}}, "noOfBatch must be at least 1, got 0"},
      {{{12, "-1"}}, "noOfTransRead must be at least 0, got -1"},
      {{{12, "0"}}, ""},
      {{{13, "0"}}, "sigma must be above 0, got 0"},
      {{{13, "-0.5"}}, "sigma must be above 0, got -0.5"},
      {{{13, "nan"}}, "sigma must be above 0, got nan"},
      {{{13, "1e-30"}}, ""},
      {{{1, "0"}, {14, "0"}, {13, "0"}}, "N must be at least 1, got 0"},
      {{{2, "0"}, {10, "-1"}, {15, "0"}}, "expectedK must be at least 1, got 0"},
      {{{1, "120"}, {14, "0"}}, n},  // the fixed checks come before the range checks
      {{{12, "9000"}, {14, "0"}}, read},
      // Values the bounds cannot work with, after the range checks.
      {{{13, "2"}}, "sigma must be below 2, got 2"},
      {{{13, "3"}}, "sigma must be below 2, got 3"},
      {{{13, "inf"}}, "sigma must be below 2, got inf"},
      {{{13, "1.99"}}, ""},
      {{{13, "1e40"}}, "token 13 (sigma) is out of range: '1e40'"},
      {{{3, "1e40"}}, "token 3 (minSupport) is out of range: '1e40'"},
      {{{6, "-1e39"}}, "token 6 (decreaseRate) is out of range: '-1e39'"},
      {{{3, "1e40"}, {13, "1e40"}}, "token 3 (minSupport) is out of range: '1e40'"},
      {{{3, "3e38"}, {6, "inf"}}, ""},  // within single precision, or an infinity as written
      {{{13, "1e40"}, {14, "0"}}, "R must be at least 1, got 0"},
      {{{13, "5"}, {15, "0"}}, "noOfBatch must be at least 1, got 0"},
  };
  for (size_t r = 0; r < rows.size(); ++r) {
    SCOPED_TRACE("row " + std::to_string(r + 1));
    ConfigFile file(e2e::configText(with(rows[r].changes)));
    const std::string& m = rows[r].message;
    if (m.empty()) {
      EXPECT_NO_THROW(skarnel_input(file.path));
      continue;
    }
    // The two fixed messages stand alone; the others get the configuration's path in front and a
    // line end behind.
    const std::string want = (m == n || m == read) ? m : file.path + ": " + m + "\n";
    EXPECT_EQ(failureOf([&] { skarnel_input(file.path); }), std::make_pair(want, 1));
  }
}

// What cannot be read as tokens: the file, or a token that never ends.
TEST(Config, ReadFaultsAreNotTheEndOfTheFile) {
  TempDir dir;
  const std::string folder = (dir / "folder").string();
  // On Linux a folder can be opened for reading and fails only at the first read. If that error
  // were taken for the end of the file, the message would wrongly say that token 1 is missing.
  std::filesystem::create_directory(folder);
  EXPECT_EQ(failureOf([&] { skarnel_input(folder); }),
            std::make_pair(folder + ": cannot be read: Is a directory\n", 1));
  EXPECT_EQ(failureOf([&] { readMinerConfig(folder); }),
            std::make_pair(folder + ": cannot be read: Is a directory\n", 1));
  // The part of a token that is shown is limited to 80 characters, counted after escaping: a NUL
  // byte takes four as \x00, so 20 bytes fill it.
  std::string zeros;  // the shown start of a token of NUL bytes
  for (int i = 0; i < 20; ++i) zeros += "\\x00";
  // This device never ends and never yields white space, so the call returns only because the
  // reader gives up on a token beyond 4096 characters.
  EXPECT_EQ(failureOf([&] { skarnel_input("/dev/zero"); }),
            std::make_pair("/dev/zero: token 1 (N) is longer than 4096 characters: '" + zeros + "...'\n", 1));
}

// A token is a number only as a whole: a NUL byte or a control byte inside
// makes it none, and the message shows such bytes escaped and long tokens cut.
TEST(Config, TokensWithOddBytesAreShownEscaped) {
  struct Row {
    size_t token;
    std::string text;
    std::string fault;
  };
  // With 200 characters this word is within the token limit, so it fails as a number and is merely
  // cut in the message. The name of 4097 characters is one over the limit and is refused for its
  // length, though a file name needs no format.
  const std::string longWord(200, 'w');
  // The lengths 6 and 4 keep the NUL bytes, at which a string built from the bare literal would
  // end. "11\x01" and "9" are separate literals because \x takes in all hex digits that follow, so
  // the 9 would become part of the escape.
  const std::vector<Row> rows = {
      {1, std::string("10\0xyz", 6), "token 1 (N) is not an integer: '10\\x00xyz'"},
      {13, std::string("0.1\0", 4), "token 13 (sigma) is not a number: '0.1\\x00'"},
      {4,
       "11\x01"
       "9",
       "token 4 (numItem) is not an integer: '11\\x019'"},
      {2, longWord, "token 2 (expectedK) is not an integer: '" + longWord.substr(0, 80) + "...'"},
      {7, std::string(4097, 'd'),
       "token 7 (dataFile) is longer than 4096 characters: '" + std::string(80, 'd') + "...'"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE("token " + std::to_string(row.token));
    std::vector<std::string> t = validTokens();
    t[row.token - 1] = row.text;
    ConfigFile file(e2e::configText(t));
    EXPECT_EQ(failureOf([&] { skarnel_input(file.path); }), std::make_pair(file.path + ": " + row.fault + "\n", 1));
  }
}

// The run creates debug.txt and time.txt empty: a data file that is one of
// them is refused, however it is named; nothing is created by the check.
TEST(Config, DataFileMustNotBeTheLogOrTheTimeFile) {
  TempDir dir;
  const std::string debug = (dir / "debug.txt").string();
  const std::string time = (dir / "time.txt").string();
  // time.txt has to exist before it can be linked, while debug.txt stays absent throughout. The
  // check must therefore recognise the log by its path alone, and the time file also under the
  // unrelated name link.txt, which no comparison of path texts would find.
  dir.write("time.txt", "1 0\n");
  std::filesystem::create_hard_link(time, dir / "link.txt");
  const std::string log = "the log " + debug;
  const std::string timeFile = "the time file " + time;
  struct Row {
    std::string dataFile;
    std::string names;  // "" = accepted
  } rows[] = {
      {debug, log},
      {time, timeFile},
      {(dir / "." / "debug.txt").string(), log},
      {(dir / "sub" / ".." / "time.txt").string(), timeFile},
      {(dir / "link.txt").string(), timeFile},
      {(dir / "data.txt").string(), ""},
      {(dir / "debug.txt.bak").string(), ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.dataFile);
    // The first argument is used only as the prefix of the message here; no configuration of that
    // name is written by this test.
    const auto got = failureOf([&] { checkDataFileKept("config.txt", row.dataFile, debug, time); });
    if (row.names.empty()) {
      EXPECT_EQ(got.second, -1) << got.first;
      continue;
    }
    EXPECT_EQ(got, std::make_pair("config.txt: dataFile " + row.dataFile + " names " + row.names +
                                      ", which the run creates empty: the data would be lost\n",
                                  1));
  }
  EXPECT_FALSE(dir.exists("debug.txt"));
}

TEST(Config, StartUpRefusesADataFileNamedLikeTheLog) {
  for (const char* name : {"debug.txt", "./debug.txt", "time.txt"}) {
    std::vector<std::string> t = validTokens();
    t[6] = name;
    ConfigFile file(e2e::configText(t));
    // Only the start of the message is pinned: the fault must begin right behind the file's path,
    // at index path.size(). If the text is absent, find gives npos and the comparison fails as
    // well.
    EXPECT_EQ(
        failureOf([&] { skarnel_input(file.path); }).first.find(": dataFile " + std::string(name) + " names the "),
        file.path.size())
        << name;
  }
}

// Every miner run creates outFile: one it cannot create is found at start-up.
TEST(Config, OutFileThatCannotBeCreated) {
  TempDir dir;
  std::filesystem::create_directory(dir / "folder");
  // There are two ways to fail: a parent folder that does not exist, and a name that is itself a
  // folder. The accepted names do not exist yet, so the check has to find out that they can be
  // created without leaving them behind.
  struct Row {
    std::string outFile;
    std::string reason;  // "" = accepted
  } rows[] = {
      {(dir / "missing" / "out.txt").string(), "No such file or directory"},
      {(dir / "folder").string(), "Is a directory"},
      {(dir / "folder" / "out.txt").string(), ""},
      {(dir / "out.txt").string(), ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.outFile);
    std::vector<std::string> t = validTokens();
    t[8] = row.outFile;
    dir.write("configSample.txt", e2e::configText(t));
    const std::string path = (dir / "configSample.txt").string();
    const auto got = failureOf([&] { skarnel_input(path); });
    if (row.reason.empty())
      EXPECT_EQ(got.second, -1) << got.first;
    else
      EXPECT_EQ(got, std::make_pair(path + ": outFile " + row.outFile +
                                        " (the output file) cannot be created: " + row.reason + "\n",
                                    1));
  }
  EXPECT_FALSE(dir.exists("out.txt"));  // the check creates nothing
  EXPECT_FALSE(dir.exists("folder/out.txt"));
}

// The re-read tokens 1-9 against those of start-up: the first that differs is
// named with both values; reals compare by their bits (a NaN is unchanged).
TEST(Config, CheckUnchangedNamesTheFirstChangedToken) {
  // The fields are given in token order, 1 to 9, which is also the order in which a difference is
  // looked for.
  MinerConfig startup{10, 4, 0.01f, 119, 8124, 0.5f, "data.txt", "tree.txt", "out.txt"};
  struct Row {
    void (*change)(MinerConfig&);
    std::string fault;  // "" = unchanged
  } rows[] = {
      {[](MinerConfig&) {}, ""},
      {[](MinerConfig& c) { c.N = 11; }, "token 1 (N) changed during the run: it was 10 at start-up, it is now 11"},
      {[](MinerConfig& c) { c.expectedK = 3; },
       "token 2 (expectedK) changed during the run: it was 4 at start-up, it is now 3"},
      {[](MinerConfig& c) { c.minSupport = 0.02f; },
       "token 3 (minSupport) changed during the run: it was 0.01 at start-up, it is now 0.02"},
      {[](MinerConfig& c) { c.numItem = 120; },
       "token 4 (numItem) changed during the run: it was 119 at start-up, it is now 120"},
      {[](MinerConfig& c) { c.numTrans = 1; },
       "token 5 (numTrans) changed during the run: it was 8124 at start-up, it is now 1"},
      {[](MinerConfig& c) {
         // Two tokens change, the later one first. Token 5 is still the one named, because the
         // comparison goes by token number and stops at the first difference.
         c.decreaseRate = 0.0f;
         c.numTrans = 2;
       },
       "token 5 (numTrans) changed during the run: it was 8124 at start-up, it is now 2"},
      {[](MinerConfig& c) { c.decreaseRate = 0.25f; },
       "token 6 (decreaseRate) changed during the run: it was 0.5 at start-up, it is now 0.25"},
      {[](MinerConfig& c) { c.dataFile = "other.txt"; },
       "token 7 (dataFile) changed during the run: it was 'data.txt' at start-up, it is now 'other.txt'"},
      {[](MinerConfig& c) { c.treeFile = "t"; },
       "token 8 (treeFile) changed during the run: it was 'tree.txt' at start-up, it is now 't'"},
      {[](MinerConfig& c) { c.outFile = "data.txt"; },
       "token 9 (outFile) changed during the run: it was 'out.txt' at start-up, it is now 'data.txt'"},
  };
  for (size_t r = 0; r < std::size(rows); ++r) {
    SCOPED_TRACE("row " + std::to_string(r));
    // Each row changes its own copy; startup has to stay as it is, or the differences of earlier
    // rows would add up.
    MinerConfig reread = startup;
    rows[r].change(reread);
    const auto got = failureOf([&] { checkUnchanged(startup, reread, "c.txt"); });
    if (rows[r].fault.empty())
      EXPECT_EQ(got.second, -1) << got.first;
    else
      EXPECT_EQ(got, std::make_pair("c.txt: " + rows[r].fault + "\n", 1));
  }
  // A NaN is unequal to itself, so a comparison with == would report a change at each re-read of
  // an untouched file. This comes after the loop because the rows expect the start-up value 0.01.
  startup.minSupport = std::numeric_limits<float>::quiet_NaN();
  EXPECT_NO_THROW(checkUnchanged(startup, startup, "c.txt"));
}

TEST(Config, MinerConfigReadsTokensOneToNineOnly) {
  std::vector<std::string> t = validTokens();
  // The file ends after token 9. skarnel_input would report token 10 (D) as missing, but the
  // miner's reader does not ask for it.
  t.resize(9);
  t[0] = "15000";  // larger than numItem: the miner's reader checks nothing
  ConfigFile file(joined(t, "\n"));
  const MinerConfig c = readMinerConfig(file.path);
  EXPECT_EQ(c.N, 15000);
  EXPECT_EQ(c.expectedK, 4);
  EXPECT_EQ(c.numItem, 119);
  EXPECT_EQ(c.numTrans, 8124);
  EXPECT_EQ(c.dataFile, "mushroom.txt");
  EXPECT_EQ(c.outFile, "out.txt");
}

TEST(Config, MinerConfigNamesAMalformedToken) {
  std::vector<std::string> t = validTokens();
  t[4] = "many";
  ConfigFile file(e2e::configText(t));
  // The reader used during the run words a malformed token just as the start-up reader does; index
  // 4 above is token 5.
  EXPECT_EQ(failureOf([&] { readMinerConfig(file.path); }),
            std::make_pair(file.path + ": token 5 (numTrans) is not an integer: 'many'\n", 1));
}

// --- Overrides -------------------------------------------------------------

ConfigOverrides overriding(const std::vector<std::pair<size_t, std::string>>& changes) {
  // Takes token numbers from 1; a 0 would wrap around in token - 1 and index far outside the
  // slots. A slot that is not set leaves the file's token in force.
  ConfigOverrides o;
  for (const auto& [token, text] : changes) o.tokens[token - 1] = text;
  return o;
}

TEST(ConfigOverrides, ReplaceTheFilesTokensAtStartUpAndOnEveryReRead) {
  ConfigFile file(e2e::configText(validTokens()));
  const ConfigOverrides o = overriding({{1, "7"}, {4, "120"}, {7, "other.txt"}, {13, "0.25"}, {14, "400"}});
  const Params p = skarnel_input(file.path, o);
  EXPECT_EQ(p.config.N, 7);
  EXPECT_EQ(p.topK, 7);
  EXPECT_EQ(p.noOfItem, 120);
  EXPECT_EQ(p.config.dataFile, "other.txt");
  // 0.25 is exact in single precision, so it equals the double literal even after the detour
  // through float, unlike the 0.1 of the file.
  EXPECT_EQ(p.sigma, 0.25);
  EXPECT_EQ(p.R, 400);
  EXPECT_EQ(p.noOfBatch, 4);  // not overridden
  // Params carries the overrides along for the re-read. Without them the file's N of 10 would come
  // back in place of 7, and checkUnchanged would take that for a change during the run.
  const MinerConfig again = readMinerConfig(file.path, p.overrides);
  EXPECT_EQ(again.N, 7);
  EXPECT_EQ(again.numItem, 120);
  EXPECT_EQ(again.dataFile, "other.txt");
  EXPECT_EQ(again.expectedK, 4);
}

TEST(ConfigOverrides, SupplyTokensTheFileLacks) {
  std::vector<std::string> t = validTokens();
  // The file stops after token 12. Whether a token is missing is decided with the overrides in
  // place: three of them complete the list, while sigma alone leaves token 14 as the first gap.
  t.resize(12);
  ConfigFile file(joined(t, " "));
  const Params p = skarnel_input(file.path, overriding({{13, "0.5"}, {14, "100"}, {15, "2"}}));
  EXPECT_EQ(p.noOfBatch, 2);
  EXPECT_EQ(failureOf([&] {
              skarnel_input(file.path, overriding({{13, "0.5"}}));
            }),
            std::make_pair(file.path + ": token 14 (R) is missing\n", 1));
}

TEST(ConfigOverrides, FaultsInThemNameTheCommandLine) {
  ConfigFile file(e2e::configText(validTokens()));
  // The prefix tells where the faulty token came from: "--set" for an override, the path for the
  // file. The two fixed messages carry no prefix in either case. In the last row the override
  // makes outFile equal to the dataFile of the file, and the blame goes to outFile.
  const std::vector<CheckRow> rows = {
      {{{13, "abc"}}, "--set: token 13 (sigma) is not a number: 'abc'\n"},
      {{{14, "0"}}, "--set: R must be at least 1, got 0\n"},
      {{{13, "0"}}, "--set: sigma must be above 0, got 0\n"},
      {{{1, "200"}}, "N > numItem\n"},
      {{{12, "9000"}}, "no. of trans. read > no. of trans in the data set!\n"},
      {{{9, "mushroom.txt"}}, "--set: outFile mushroom.txt names the data file, which every miner run would empty\n"},
  };
  for (const CheckRow& row : rows) {
    SCOPED_TRACE(row.message);
    EXPECT_EQ(failureOf([&] { skarnel_input(file.path, overriding(row.changes)); }), std::make_pair(row.message, 1));
  }
  // A fault in a token of the file still names the file.
  std::vector<std::string> t = validTokens();
  // Index 14 is token 15, which is not overridden. The valid overrides of tokens 13 and 14 must
  // not move the blame for it to the command line.
  t[14] = "0";
  ConfigFile bad(e2e::configText(t));
  EXPECT_EQ(failureOf([&] {
              skarnel_input(bad.path, overriding({{14, "10"}, {13, "0.5"}}));
            }),
            std::make_pair(bad.path + ": noOfBatch must be at least 1, got 0\n", 1));
}

TEST(ConfigOverrides, FileNamesResolveAgainstTheirFolders) {
  std::vector<std::string> t = validTokens();
  // An absolute name is kept as it stands, whereas the relative dataFile gets inDir in front and
  // the relative outFile gets outDir.
  t[7] = "/abs/tree.txt";
  ConfigFile file(e2e::configText(t));
  ConfigOverrides o;
  o.inDir = "in";
  o.outDir = "out";
  // Both readers have to resolve names alike: checkUnchanged compares them as text, so
  // "in/mushroom.txt" at start-up against a bare "mushroom.txt" later would count as a change.
  for (const MinerConfig& c : {skarnel_input(file.path, o).config, readMinerConfig(file.path, o)}) {
    EXPECT_EQ(c.dataFile, "in/mushroom.txt");
    EXPECT_EQ(c.treeFile, "/abs/tree.txt");
    EXPECT_EQ(c.outFile, "out/out.txt");
  }
  o.tokens[6] = "given.txt";  // a name on the command line is taken as it stands
  EXPECT_EQ(readMinerConfig(file.path, o).dataFile, "given.txt");
  o.tokens[8] = "o.txt";  // outFile goes to the output folder wherever it comes from
  EXPECT_EQ(readMinerConfig(file.path, o).outFile, "out/o.txt");
}

TEST(ConfigOverrides, OutFileMustNotNameTheOutputsInTheOutputFolder) {
  std::vector<std::string> t = validTokens();
  t[8] = "debug.txt";
  ConfigFile file(e2e::configText(t));
  ConfigOverrides o;
  // With outDir set, outFile becomes outDir/debug.txt and so meets the log, which is looked for in
  // the same folder. The message shows the resolved name but blames the file, because the token
  // came from there even though the folder did not.
  o.outDir = file.dir.path().string();
  EXPECT_EQ(failureOf([&] { skarnel_input(file.path, o); }),
            std::make_pair(file.path + ": outFile " + o.outDir +
                               "/debug.txt names the log, which every miner run "
                               "would empty\n",
                           1));
}

TEST(ConfigOverrides, TokenNames) {
  // The result is signed so that -1 can mean an unknown name, hence the cast. It counts from 0:
  // sigma gives 12 here but is token 13 in the messages. Upper and lower case are told apart.
  for (size_t i = 0; i < kTokenNames.size(); ++i) EXPECT_EQ(tokenIndex(kTokenNames[i]), static_cast<int>(i));
  EXPECT_EQ(tokenIndex("sigma"), 12);
  EXPECT_EQ(tokenIndex("Sigma"), -1);
  EXPECT_EQ(tokenIndex(""), -1);
}

}  // namespace
}  // namespace skarnel
