// A whole sweep against a stand-in for the program: a script that answers
// each run with a recorded JSON record, so that the grid, the runner, the
// table and the plots are seen together.
#include "tools/sweep/sweep.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/e2e_util.h"
#include "support/png_size.h"
#include "support/sweep_records.h"
#include "tools/sweep/plots.h"

namespace skarnel::sweep {
namespace {

// Copies records/<the --set arguments>.json to the --json path, keeps its
// command line in args.txt beside it, and fails like a bad configuration
// when there is no such record.
const char* kStandIn = R"(#!/bin/sh
key=""; json=""; all="$*"
while [ $# -gt 0 ]; do
  case "$1" in
    --set) key="$key$2;"; shift;;
    --json) json="$2"; shift;;
  esac
  shift
done
echo "$all" > "$(dirname "$json")/args.txt"
record="RECORDS/$key.json"
if [ ! -f "$record" ]; then echo "Reading the config..."; echo "cfg.txt: sigma must be above 0, got 0"; exit 1; fi
cp "$record" "$json"
)";

struct StandIn {
  e2e::TempDir dir;
  std::string program = (dir / "skarnel").string();

  StandIn() {
    std::filesystem::create_directory(dir / "records");
    std::string script = kStandIn;
    script.replace(script.find("RECORDS"), 7, (dir / "records").string());
    dir.write("skarnel", script);
    chmod(program.c_str(), 0755);
  }
  void record(const std::string& sigma, const std::string& r) const {
    dir.write("records/sigma=" + sigma + ";R=" + r + ";.json", testing::recordJson({.sigma = sigma, .R = r}));
  }
};

SweepOptions options(const StandIn& standIn, const std::filesystem::path& out) {
  return {.program = standIn.program,
          .config = "cfg.txt",
          .parameters = {{"sigma", {"0.1", "0"}}, {"R", {"400", "800"}}},
          .parallel = 3,
          .exact = false,
          .outDir = out,
          .gnuplot = findProgram("gnuplot"),
          .progress = nullptr};
}

TEST(Sweep, TwoByTwoWithAFailedRun) {
  StandIn standIn;
  standIn.record("0.1", "400");
  standIn.record("0.1", "800");
  const std::filesystem::path out = standIn.dir / "out";
  const SweepSummary summary = runSweep(options(standIn, out));
  EXPECT_EQ(summary.failed, 2u);
  EXPECT_EQ(e2e::readFile(out / "sweep.csv"),
            "sigma,R,run,status,message,size,n0,entries_stored,stream_length,reference_length,false_positives,"
            "false_negatives,precision,recall,stream_cpu_s,stream_wall_s,peak_memory_bytes\n"
            "0.1,400,sigma-0.1_R-400,ok,,1,400,100,2,2,0,0,1,1,0.265000,0.300000,4096000\n"
            "0.1,400,sigma-0.1_R-400,ok,,2,800,500,3,0,3,0,0,,0.265000,0.300000,4096000\n"
            "0.1,800,sigma-0.1_R-800,ok,,1,800,200,2,2,0,0,1,1,0.265000,0.300000,4096000\n"
            "0.1,800,sigma-0.1_R-800,ok,,2,1600,900,3,0,3,0,0,,0.265000,0.300000,4096000\n"
            "0,400,sigma-0_R-400,exit 1,\"cfg.txt: sigma must be above 0, got 0\",,,,,,,,,,,,\n"
            "0,800,sigma-0_R-800,exit 1,\"cfg.txt: sigma must be above 0, got 0\",,,,,,,,,,,,\n");
  EXPECT_EQ(e2e::readFile(out / "runs/sigma-0.1_R-800/args.txt"),
            "run -c cfg.txt --set sigma=0.1 --set R=800 -o " + (out / "runs/sigma-0.1_R-800").string() + " --json " +
                (out / "runs/sigma-0.1_R-800/run.json").string() + " --threads 1 --no-progress\n");
  EXPECT_EQ(e2e::readFile(out / "runs/sigma-0_R-400/stdout.txt"),
            "Reading the config...\ncfg.txt: sigma must be above 0, got 0\n");
  if (summary.plotFault == "gnuplot was not found on PATH, so no plots were drawn (install gnuplot-nox)") return;
  EXPECT_EQ(summary.plotFault, "");
  ASSERT_EQ(summary.images.size(), 3u);
  for (const std::filesystem::path& image : summary.images)
    EXPECT_EQ(testing::pngSize(image), (std::pair<uint32_t, uint32_t>{kPlotWidth, kPlotHeight})) << image;
}

TEST(Sweep, StaleRecordIsNotRead) {
  StandIn standIn;
  const std::filesystem::path out = standIn.dir / "out";
  std::filesystem::create_directories(out / "runs/sigma-0_R-400");
  e2e::writeFile(out / "runs/sigma-0_R-400/run.json", testing::recordJson({.sigma = "0", .R = "400"}));
  const SweepSummary summary = runSweep(options(standIn, out));
  EXPECT_EQ(summary.failed, 4u);
  EXPECT_FALSE(std::filesystem::exists(out / "runs/sigma-0_R-400/run.json"));
  EXPECT_EQ(summary.plotFault, "no run succeeded, so there is nothing to plot");
  EXPECT_TRUE(summary.images.empty());
}

TEST(Sweep, FailureMessages) {
  EXPECT_EQ(failureMessage("Reading the config...\nTesting...\nFile d.txt cannot be opened!\n", ""),
            "File d.txt cannot be opened!");
  EXPECT_EQ(failureMessage("out\n", "skarnel: bad option\nRun 'skarnel --help' for the commands.\n"),
            "skarnel: bad option");
  EXPECT_EQ(failureMessage("", "\n"), "no message");
}

TEST(Sweep, CommandOfARunWithExact) {
  SweepOptions o;
  o.program = "/bin/skarnel";
  o.config = "c.txt";
  o.parameters = {{"N", {"5", "10"}}};
  o.exact = true;
  o.threadsPerRun = 3;
  EXPECT_EQ(runCommand(o, {"10"}, "d/runs/N-10"),
            (std::vector<std::string>{"/bin/skarnel", "run", "-c", "c.txt", "--set", "N=10", "-o", "d/runs/N-10",
                                      "--json", "d/runs/N-10/run.json", "--threads", "3", "--no-progress", "--exact"}));
}

}  // namespace
}  // namespace skarnel::sweep
