// The progress line, end to end under a pseudo-terminal: it is drawn on
// standard error when that is a terminal (or when asked for), never on
// standard output, and it changes nothing that the run writes.
#include <gtest/gtest.h>

#include <regex>

#include "support/e2e_util.h"
#include "support/pty_run.h"
#include "support/recorded_fixtures.h"

namespace skarnel {
namespace {

const std::regex kBatchLine(
    "\rbatch [0-9]+ of 33 \\| [0-9,]+ tx/s \\| elapsed [0-9:]+ \\| (left [0-9:]+|mining the final window) \\| peak "
    "[0-9.]+ [KMG]B");

// A copy of the recorded sliding-window run (33 batches) in a fresh folder.
struct Fixture {
  e2e::TempDir dir;
  Fixture() { e2e::copyInputs(e2e::recordedFixture("sliding-window"), dir.path()); }
  testing::PtyRun run(std::vector<std::string> flags, const std::string& stdoutFile,
                      const std::string& stderrFile = "") {
    std::vector<std::string> argv = {SKARNEL_BINARY, "run", "-c", "configSample.txt"};
    argv.insert(argv.end(), flags.begin(), flags.end());
    return testing::runOnTerminal(argv, dir.path(), stdoutFile, stderrFile);
  }
  std::string expectedStdout() const {
    return e2e::maskCpuTimes(e2e::readFile(e2e::fixture("sliding-window") / "expected/stdout.txt"));
  }
};

TEST(ProgressE2e, DrawnOnATerminalAndClearedNeverOnStandardOutput) {
  Fixture f;
  const testing::PtyRun r = f.run({}, "stdout.txt");
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(std::regex_search(r.terminal, kBatchLine)) << r.terminal;
  EXPECT_NE(r.terminal.find("mining the final window"), std::string::npos);
  EXPECT_TRUE(std::regex_search(r.terminal, std::regex("\r +\r$")));  // cleared at the end
  EXPECT_EQ(e2e::maskCpuTimes(f.dir.read("stdout.txt")), f.expectedStdout());
  EXPECT_EQ(e2e::readFile(f.dir / "debug.txt"), e2e::readFile(e2e::fixture("sliding-window") / "expected/debug.txt"));
}

TEST(ProgressE2e, NotDrawnWhenStandardErrorIsAFileUnlessAsked) {
  Fixture f;
  const testing::PtyRun plain = f.run({}, "stdout.txt", "stderr.txt");
  EXPECT_EQ(plain.status, 0);
  EXPECT_EQ(f.dir.read("stderr.txt"), "");
  EXPECT_EQ(plain.terminal, "");
  const testing::PtyRun asked = f.run({"--progress"}, "stdout.txt", "stderr.txt");
  EXPECT_EQ(asked.status, 0);
  EXPECT_TRUE(std::regex_search(f.dir.read("stderr.txt"), kBatchLine));
  EXPECT_EQ(e2e::maskCpuTimes(f.dir.read("stdout.txt")), f.expectedStdout());
}

TEST(ProgressE2e, OffWithNoProgressOrWhenStandardOutputIsTheTerminal) {
  Fixture f;
  const testing::PtyRun off = f.run({"--no-progress"}, "stdout.txt");
  EXPECT_EQ(off.status, 0);
  EXPECT_EQ(off.terminal, "");
  const testing::PtyRun shared = f.run({}, "");  // the run's own lines would break the line up
  EXPECT_EQ(shared.status, 0);
  EXPECT_FALSE(std::regex_search(shared.terminal, kBatchLine));
  EXPECT_NE(shared.terminal.find("Final Result"), std::string::npos);
  EXPECT_EQ(f.run({"--progress", "--no-progress"}, "stdout.txt").status, 2);
}

TEST(ProgressE2e, SweepDrawsOneLine) {
  Fixture f;
  const testing::PtyRun r = testing::runOnTerminal(
      {SKARNEL_BINARY, "sweep", "-c", "configSample.txt", "--set", "sigma=0.5,0.4", "-j", "1", "-o", "out"},
      f.dir.path(), "stdout.txt");
  EXPECT_TRUE(std::regex_search(r.terminal, std::regex("\rsweep: [0-2]/2 done")));
  EXPECT_TRUE(std::regex_search(r.terminal, std::regex("\r +\r$")));
  EXPECT_EQ(f.dir.read("stdout.txt").find('\r'), std::string::npos);
  EXPECT_TRUE(f.dir.exists("out/sweep.csv"));
}

}  // namespace
}  // namespace skarnel
