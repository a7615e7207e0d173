// A whole sweep against a stand-in for the program: a script that answers
// each run with a recorded JSON record, so that the grid, the runner, the
// table and the plots are seen together.
#include "tools/sweep/sweep.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <set>

#include "support/e2e_util.h"
#include "support/png_size.h"
#include "support/sweep_records.h"
#include "support/test_util.h"
#include "tools/sweep/plots.h"
#include "tools/sweep/sweep_outputs.h"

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
ls "$(dirname "$json")/.." > "$(dirname "$json")/siblings.txt"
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

// Each run's folder is made as the run starts: with one run at a time, the
// first run finds only its own folder.
TEST(Sweep, RunFoldersAreMadeAsRunsStart) {
  StandIn standIn;
  const std::filesystem::path out = standIn.dir / "out";
  SweepOptions o = options(standIn, out);
  o.parallel = 1;
  runSweep(o);
  EXPECT_EQ(e2e::readFile(out / "runs/sigma-0.1_R-400/siblings.txt"), "sigma-0.1_R-400\n");
  EXPECT_EQ(e2e::readFile(out / "runs/sigma-0_R-800/siblings.txt"),
            "sigma-0.1_R-400\nsigma-0.1_R-800\nsigma-0_R-400\nsigma-0_R-800\n");
}

// A sweep into the folder of an earlier one removes what that one listed, so
// no stale run folder, record or plot stays beside the new table.
TEST(Sweep, AnEarlierSweepsOutputsAreRemoved) {
  StandIn standIn;
  standIn.record("0.1", "400");
  standIn.record("0.1", "800");
  const std::filesystem::path out = standIn.dir / "out";
  SweepOptions first = options(standIn, out);
  first.parameters.push_back({"D", {"1"}});  // a third parameter: images named ..._D-1.png
  runSweep(first);
  e2e::writeFile(out / "mine.txt", "the user's\n");
  const SweepSummary second = runSweep(options(standIn, out));
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(out)) names.insert(entry.path().filename().string());
  std::set<std::string> expected = {"runs", "sweep.csv", "mine.txt", kOutputsList};
  if (!second.images.empty()) expected.insert({"plots", "precision_recall.png", "entries_stored.png", "time.png"});
  EXPECT_EQ(names, expected);
  EXPECT_FALSE(std::filesystem::exists(out / "runs/sigma-0.1_R-400_D-1"));
  EXPECT_EQ(second.failed, 2u);  // the stand-in has no records of R with D
}

// Sweep outputs that no list accounts for (an older sweep, or the user's own
// files of those names) are never removed: the sweep refuses, making nothing.
TEST(Sweep, UnlistedOutputsAreRefusedAndKept) {
  StandIn standIn;
  const std::filesystem::path out = standIn.dir / "out";
  std::filesystem::create_directories(out / "runs/sigma-0_R-400");
  e2e::writeFile(out / "runs/sigma-0_R-400/run.json", testing::recordJson({.sigma = "0", .R = "400"}));
  EXPECT_EQ(testing::failureOf([&] { runSweep(options(standIn, out)); }),
            std::make_pair(out.string() +
                               ": holds 'runs', which no earlier sweep there listed as its own; remove it, or give "
                               "another --out-dir\n",
                           1));
  EXPECT_TRUE(std::filesystem::exists(out / "runs/sigma-0_R-400/run.json"));
  EXPECT_FALSE(std::filesystem::exists(out / "sweep.csv"));
  e2e::writeFile(out / kOutputsList, "runs\n../elsewhere\n");
  EXPECT_EQ(testing::failureOf([&] { runSweep(options(standIn, out)); }).first,
            (out / kOutputsList).string() +
                ": names '../elsewhere', which no sweep makes; remove the list to start "
                "afresh\n");
  EXPECT_TRUE(std::filesystem::exists(out / "runs/sigma-0_R-400/run.json"));
}

// A grid past --max-runs is refused before the folder is made.
TEST(Sweep, ATooLargeGridMakesNothing) {
  StandIn standIn;
  const std::filesystem::path out = standIn.dir / "out";
  SweepOptions o = options(standIn, out);
  o.maxRuns = 3;
  EXPECT_EQ(testing::failureOf([&] { runSweep(o); }).second, 2);
  EXPECT_FALSE(std::filesystem::exists(out));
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
