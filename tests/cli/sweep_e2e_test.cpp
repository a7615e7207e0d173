// `skarnel sweep` end to end: a 2 x 2 sweep of the recorded sliding-window
// run, each CSV row checked against the final report of the same run made
// the plain way, from a configuration file with the values written in, and
// the precision and recall worked out from it.
#include <gtest/gtest.h>

#include <sstream>

#include "support/e2e_util.h"
#include "support/png_size.h"
#include "support/printed_run.h"
#include "support/recorded_fixtures.h"
#include "tools/sweep/plots.h"
#include "tools/sweep/sweep_csv.h"

namespace skarnel {
namespace {

// The fifteen tokens of the recorded run; sigma is token 13, R token 14.
std::vector<std::string> recordedTokens() {
  return e2e::configTokens(e2e::readFile(e2e::fixture("sliding-window") / "configSample.txt"));
}

// The CSV fields from n0 to recall of a size with the printed figures `s`.
std::string expectedFields(const e2e::PrintedSize& s) {
  const auto ratio = [](long long length, long long missed) {
    return length == 0 ? std::string()
                       : sweep::numberText(static_cast<double>(length - missed) / static_cast<double>(length));
  };
  return std::to_string(s.n0) + "," + std::to_string(s.entries) + "," + std::to_string(s.stream) + "," +
         std::to_string(s.reference) + "," + std::to_string(s.falsePositives) + "," + std::to_string(s.falseNegatives) +
         "," + ratio(s.stream, s.falsePositives) + "," + ratio(s.reference, s.falseNegatives);
}

// The per-size figures of the plain run with `sigma` and `R` written into the file.
std::vector<e2e::PrintedSize> plainRun(const std::string& sigma, const std::string& r) {
  e2e::TempDir dir;
  dir.write("configSample.txt", e2e::configText(e2e::withTokens(recordedTokens(), {{13, sigma}, {14, r}})));
  dir.write("data.txt", e2e::readFile(e2e::fixture("sliding-window") / "data.txt"));
  const e2e::RunResult run = e2e::run(dir.path());
  EXPECT_EQ(run.status, 0);
  return e2e::parseFinalReport(run.out);
}

std::vector<std::vector<std::string>> csvRows(const std::string& text) {
  std::vector<std::vector<std::string>> rows;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    rows.emplace_back();
    std::istringstream fields(line);
    for (std::string field; std::getline(fields, field, ',');) rows.back().push_back(field);
  }
  return rows;
}

TEST(SweepE2e, TwoByTwoRowsMatchThePlainRuns) {
  e2e::TempDir dir;
  e2e::copyInputs(e2e::recordedFixture("sliding-window"), dir.path());
  const e2e::RunResult sweep =
      e2e::run(dir.path(), {.args = {"sweep", "-c", "configSample.txt", "--set", "sigma=0.5,0.25", "--set", "R=19,40",
                                     "-j", "2", "-o", "out"}});
  ASSERT_EQ(sweep.status, 0) << sweep.out;
  const auto rows = csvRows(dir.read("out/sweep.csv"));
  ASSERT_EQ(rows.size(), 1u + 4 * 3);  // header, then 4 runs x 3 sizes
  EXPECT_EQ(std::vector<std::string>(rows[0].begin(), rows[0].begin() + 14),
            (std::vector<std::string>{"sigma", "R", "run", "status", "message", "size", "n0", "entries_stored",
                                      "stream_length", "reference_length", "false_positives", "false_negatives",
                                      "precision", "recall"}));
  size_t row = 1;
  for (const char* sigma : {"0.5", "0.25"})
    for (const char* r : {"19", "40"}) {
      const auto expected = plainRun(sigma, r);
      ASSERT_EQ(expected.size(), 3u);
      for (size_t i = 0; i < expected.size(); ++i) {
        const std::string size = std::to_string(i + 1);
        SCOPED_TRACE(std::string(sigma) + " " + r + " size " + size);
        const std::vector<std::string>& got = rows.at(row++);
        EXPECT_EQ(got[0] + "," + got[1] + "," + got[2] + "," + got[3],
                  std::string(sigma) + "," + r + ",sigma-" + sigma + "_R-" + r + ",ok");
        EXPECT_EQ(got[5], size);
        std::string fields = got[6];
        for (size_t f = 7; f <= 13; ++f) fields += "," + (f < got.size() ? got[f] : "");
        EXPECT_EQ(fields, expectedFields(expected[i]));
      }
    }
  for (const std::string& stem : sweep::kPlotStems)
    EXPECT_EQ(testing::pngSize(dir / ("out/" + stem + ".png")),
              (std::pair<uint32_t, uint32_t>{sweep::kPlotWidth, sweep::kPlotHeight}));
}

// Names and values reach gnuplot as text it shows, never as commands: a data
// file and a swept value that hold shell commands in backquotes make no file.
TEST(SweepE2e, TextInNamesIsNeverRun) {
  if (sweep::findProgram("gnuplot").empty()) GTEST_SKIP() << "gnuplot is not installed";
  e2e::TempDir dir;
  const std::string data = "d`touch${IFS}X`.txt";
  std::vector<std::string> tokens = recordedTokens();
  tokens[6] = data;
  dir.write("configSample.txt", e2e::configText(tokens));
  dir.write(data, e2e::readFile(e2e::fixture("sliding-window") / "data.txt"));
  const e2e::RunResult sweep = e2e::run(
      dir.path(), {.args = {"sweep", "--set", "treeFile=a`touch X`,b$(touch X),c@X\"'", "-j", "2", "-o", "out"}});
  EXPECT_EQ(sweep.status, 0) << sweep.out;
  for (const std::string& stem : sweep::kPlotStems) EXPECT_TRUE(dir.exists("out/" + stem + ".png")) << stem;
  EXPECT_FALSE(dir.exists("X"));
  EXPECT_FALSE(dir.exists("out/X"));
  EXPECT_FALSE(dir.exists("out/plots/X"));
}

// A run's message repeated in the summary shows control bytes as \xNN: the
// run itself prints the data file's name as it stands, and the summary used
// to pass the escape sequence on to the terminal.
TEST(SweepE2e, SummaryShowsControlBytesEscaped) {
  e2e::TempDir dir;
  std::vector<std::string> tokens = recordedTokens();
  tokens[6] = "d\x1b[2J.txt";
  dir.write("configSample.txt", e2e::configText(tokens));
  const e2e::RunResult sweep = e2e::run(dir.path(), {.args = {"sweep", "--set", "R=19,40", "-o", "out"}});
  EXPECT_EQ(sweep.status, 1);
  EXPECT_NE(sweep.out.find("d\\x1b[2J.txt"), std::string::npos) << sweep.out;
  EXPECT_EQ(sweep.out.find('\x1b'), std::string::npos) << sweep.out;
}

TEST(SweepE2e, UsageFaults) {
  e2e::TempDir dir;
  const struct {
    std::vector<std::string> args;
    std::string err;
  } rows[] = {
      {{"--set", "sigma=0.1"}, "skarnel sweep: --out-dir is required (see 'skarnel sweep --help')\n"},
      {{"-o", "out"}, "skarnel sweep: --set is required (see 'skarnel sweep --help')\n"},
      {{"--set", "sigma", "-o", "out"},
       "skarnel sweep: --set: expected NAME=V1,V2,..., got 'sigma' (see 'skarnel sweep --help')\n"},
      {{"--set", "sigm=1,2", "-o", "out"}, "skarnel sweep: --set: unknown name 'sigm' (the names are N, "},
      {{"--set", "R=1,2", "-j", "0", "-o", "out"}, "skarnel sweep: --jobs: "},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.args.front() + " " + row.args.back());
    std::vector<std::string> args = {"sweep"};
    args.insert(args.end(), row.args.begin(), row.args.end());
    const e2e::RunResult r = e2e::run(dir.path(), {.args = args, .captureErr = true});
    EXPECT_EQ(r.err.substr(0, row.err.size()), row.err);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.status, 2);
  }
  const e2e::RunResult twice =
      e2e::run(dir.path(), {.args = {"sweep", "--set", "R=1", "--set", "R=2", "-o", "out"}, .captureErr = true});
  EXPECT_EQ(twice.err, "--set: R is swept twice; give all its values in one --set\n");
  EXPECT_EQ(twice.out, "");
  EXPECT_EQ(twice.status, 2);
  // 10^6 combinations: refused at once, before any folder is made (it made
  // 275,974 empty folders in 20 s before the limit).
  dir.write("configSample.txt", e2e::configText(recordedTokens()));
  std::vector<std::string> million = {"sweep"};
  for (const char* name : {"N", "D", "R", "noOfBatch", "sigma", "maxTransSize"})
    million.insert(million.end(), {"--set", std::string(name) + "=1,2,3,4,5,6,7,8,9,10"});
  million.insert(million.end(), {"-o", "out"});
  const e2e::RunResult large = e2e::run(dir.path(), {.args = million, .captureErr = true});
  EXPECT_EQ(large.err,
            "--set: the values make 1000000 runs, more than the 1000 allowed; give fewer values, or --max-runs 1000000 "
            "to make them all\n");
  EXPECT_EQ(large.status, 2);
  EXPECT_FALSE(dir.exists("out"));
  std::filesystem::remove(dir / "configSample.txt");
  const e2e::RunResult noConfig =
      e2e::run(dir.path(), {.args = {"sweep", "--set", "R=1,2", "-o", "out"}, .captureErr = true});
  EXPECT_EQ(noConfig.err, "configSample.txt: cannot be opened; give the configuration file with -c FILE\n");
  EXPECT_EQ(noConfig.out, "");
  EXPECT_EQ(noConfig.status, 1);
  EXPECT_FALSE(dir.exists("out"));
}

}  // namespace
}  // namespace skarnel
