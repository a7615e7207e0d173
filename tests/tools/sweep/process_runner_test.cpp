// Child processes of a sweep: how they end, where their output goes, and how
// many run at once.
#include "tools/sweep/process_runner.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <sstream>

#include "support/e2e_util.h"

namespace skarnel::sweep {
namespace {

// Runs small shell scripts as jobs and checks what is reported about them and how far they
// overlap. A job is a command line with one file for standard output and one for standard error,
// placed here in a temporary folder and named after the job. runJobs takes the jobs and a limit,
// calls back with the index of a job that ended, and returns the outcomes in job order.
Job shell(const e2e::TempDir& dir, const std::string& name, const std::string& script) {
  return {{"/bin/sh", "-c", script}, dir / (name + ".out"), dir / (name + ".err")};
}

TEST(ProcessRunner, OutcomesAndOutputs) {
  e2e::TempDir dir;
  const std::vector<Job> jobs = {
      shell(dir, "ok", "echo out; echo err >&2"),
      shell(dir, "exit3", "exit 3"),
      shell(dir, "killed", "kill -9 $$"),
      shell(dir, "stdin", "cat; echo done"),
      {{(dir / "no-such-program").string()}, dir / "x.out", dir / "x.err"},
  };
  // Two jobs run side by side, so the order of the callbacks is not fixed; the indices are sorted
  // before they are compared.
  std::vector<size_t> ended;
  const std::vector<Outcome> outcomes = runJobs(jobs, 2, [&](size_t i, const Outcome&) { ended.push_back(i); });
  const std::vector<std::string> status = {"ok", "exit 3", "signal " + std::to_string(SIGKILL), "ok", "not started"};
  ASSERT_EQ(outcomes.size(), jobs.size());
  for (size_t i = 0; i < jobs.size(); ++i) EXPECT_EQ(outcomes[i].statusText(), status[i]) << i;
  EXPECT_TRUE(outcomes[0].succeeded());
  EXPECT_FALSE(outcomes[1].succeeded());
  EXPECT_NE(outcomes[4].fault.find("no-such-program: No such file or directory"), std::string::npos);
  EXPECT_EQ(dir.read("ok.out"), "out\n");
  EXPECT_EQ(dir.read("ok.err"), "err\n");
  EXPECT_EQ(dir.read("stdin.out"), "done\n");  // standard input is empty
  std::sort(ended.begin(), ended.end());
  EXPECT_EQ(ended, (std::vector<size_t>{0, 1, 2, 3, 4}));
}

// The most jobs that were under way at once, from their start and end marks.
int mostAtOnce(const std::string& marks) {
  std::istringstream in(marks);
  // The marks "start start end start" take the count through 1, 2, 1, 2, so the answer is 2.
  int now = 0, most = 0;
  for (std::string mark; in >> mark;) {
    now += mark == "start" ? 1 : -1;
    most = std::max(most, now);
  }
  return most;
}

TEST(ProcessRunner, NeverMoreAtOnceThanAsked) {
  for (size_t parallel : {1, 3}) {
    e2e::TempDir dir;
    const std::string marks = (dir / "marks").string();
    std::vector<Job> jobs;
    // Seven jobs exceed both limits, so some must wait. The marks lie inside a job's life, so they
    // cannot overstate the overlap.
    for (int i = 0; i < 7; ++i)
      jobs.push_back(
          shell(dir, std::to_string(i), "echo start >> '" + marks + "'; sleep 0.05; echo end >> '" + marks + "'"));
    const std::vector<Outcome> outcomes = runJobs(jobs, parallel);
    EXPECT_TRUE(std::all_of(outcomes.begin(), outcomes.end(), [](const Outcome& o) { return o.succeeded(); }));
    // Only the upper bound is checked, because a slow machine may never reach three at once.
    EXPECT_LE(mostAtOnce(dir.read("marks")), static_cast<int>(parallel));
  }
}

}  // namespace
}  // namespace skarnel::sweep
