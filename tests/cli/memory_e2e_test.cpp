// Memory follows the data, not the declared number of items: a run that
// declares ten million items over a tiny file stays small.
#include <sys/resource.h>

#include <gtest/gtest.h>

#include <string>

#include "support/e2e_util.h"
#include "support/recorded_fixtures.h"

namespace skarnel {
namespace {

constexpr int64_t kLimitKiB = 256 * 1024;  // address space (or resident memory) allowed

// 20 transactions of 3 items: item 0 in each, two others spread over
// 1..9999999. One result per tracked itemset keeps the cut above 0, so no
// item that does not occur is ever a candidate.
std::string tinyData() {
  std::string text;
  for (int t = 0; t < 20; ++t)
    text += "3 0 " + std::to_string(1 + t * 499979 % 9999999) + " " + std::to_string(9999999 - t * 7919) + "\n";
  return text;
}

std::string hugeUniverseConfig() {
  return e2e::configText(
      {"1", "3", "0.01", "10000000", "20", "0.5", "data.txt", "tree.txt", "out.txt", "0", "3", "20", "1.9", "10", "2"});
}

// The largest resident memory of the runs reaped so far, in KiB.
int64_t childrenPeakKiB() {
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);
  return usage.ru_maxrss;
}

TEST(Memory, TenMillionDeclaredItemsOnATinyFileStaySmall) {
  e2e::TempDir dir;
  dir.write("configSample.txt", hugeUniverseConfig());
  dir.write("data.txt", tinyData());
#ifdef SKARNEL_SANITIZED
  const std::string limits;
#else
  const std::string limits = "ulimit -v " + std::to_string(kLimitKiB);
#endif
  const e2e::RunResult r = e2e::run(dir.path(), {.args = {"run", "--threads", "1"}, .limits = limits});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("Final Result"), std::string::npos);
  EXPECT_LT(childrenPeakKiB(), kLimitKiB);
}

TEST(Memory, TenMillionDeclaredItemsOnEveryCore) {
  e2e::TempDir dir;
  dir.write("configSample.txt", hugeUniverseConfig());
  dir.write("data.txt", tinyData());
  const e2e::RunResult r = e2e::run(dir.path());
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_LT(childrenPeakKiB(), kLimitKiB);
}

// Threads cost little address space: under a limit that one thread runs
// in, one per core gives the same outputs (the C library's default arenas
// and stacks made 200-400 MiB fail at every core while 100 and 600 passed).
TEST(Memory, AnAddressSpaceLimitGivesTheSameRunAtEveryThreadCount) {
#ifdef SKARNEL_SANITIZED
  GTEST_SKIP() << "the sanitizers reserve far more address space than the run";
#else
  const e2e::Fixture& f = e2e::recordedFixture("groceries");
  for (const int mib : {100, 200, 300, 400, 600}) {
    SCOPED_TRACE(std::to_string(mib) + " MiB");
    const std::string limits = "ulimit -v " + std::to_string(mib * 1024);
    for (const char* threads : {"1", "0"}) {
      SCOPED_TRACE(std::string("-j ") + threads);
      e2e::TempDir dir;
      e2e::copyInputs(f, dir.path());
      e2e::expectRecordedOutputs(
          f, e2e::run(dir.path(), {.args = {"run", "-j", threads}, .captureErr = true, .limits = limits}), dir.path());
    }
  }
#endif
}

TEST(Memory, ARunPastItsCapEndsWithOneLineAndNoRecord) {
  const e2e::Fixture& f = e2e::recordedFixture("groceries");
  e2e::TempDir dir;
  e2e::copyInputs(f, dir.path());
  const e2e::RunResult r =
      e2e::run(dir.path(), {.args = {"run", "--max-memory", "1M", "--json", "run.json"}, .captureErr = true});
  EXPECT_EQ(r.status, 1);
  const size_t last = r.out.rfind('\n', r.out.size() - 2) + 1;
  const std::string line = r.out.substr(last);
  EXPECT_TRUE(line.starts_with("--max-memory 1M: the run reached ")) << line;
  EXPECT_NE(line.find(" by batch 1 of "), std::string::npos) << line;
  EXPECT_NE(line.find("expectedK ("), std::string::npos) << line;
  EXPECT_EQ(r.out.find("Final Result"), std::string::npos);
  EXPECT_FALSE(dir.exists("run.json"));
  // A cap it stays under changes nothing.
  e2e::TempDir roomy;
  e2e::copyInputs(f, roomy.path());
  e2e::expectRecordedOutputs(f, e2e::run(roomy.path(), {.args = {"run", "--max-memory", "64G"}, .captureErr = true}),
                             roomy.path());
}

// A stream past its cap ends after the snapshots of the batches before, with
// the same one line (no batch count of a stream without end).
TEST(Memory, AStreamPastItsCapEndsWithOneLineAfterItsSnapshots) {
  e2e::TempDir dir;
  const std::string data = (e2e::fixture("groceries") / "groceries.txt").string();
  const e2e::RunResult r = e2e::run(
      dir.path(), {.args = {"stream", "--data", data, "--set", "numItem=169", "--set", "R=500", "--max-memory", "1M"},
                   .captureErr = true});
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(r.err.starts_with("--max-memory 1M: the run reached ")) << r.err;
  EXPECT_NE(r.err.find(" by batch 1; "), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
  EXPECT_EQ(r.out, "");  // the first batch already passed it: no snapshot, no end line
}

}  // namespace
}  // namespace skarnel
