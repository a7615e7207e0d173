// `skarnel sweep`: one run per combination of the given parameter values, in
// parallel, then a table of their figures and plots.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "cli/command.h"
#include "engine/config.h"
#include "engine/output.h"
#include "tools/progress/progress_line.h"
#include "tools/sweep/plots.h"
#include "tools/sweep/sweep.h"

namespace skarnel::cli {

namespace {

// The program every run starts: this very binary (the one running, even if
// its file is replaced during the sweep).
constexpr const char* kSelf = "/proc/self/exe";

struct SweepArgs {
  std::string config = kConfigFile;
  std::vector<std::string> settings;
  size_t parallel = std::max(1u, std::thread::hardware_concurrency());
  bool exact = false;
  std::string outDir;
  progress::Mode progress = progress::Mode::Auto;
};

void printSummary(Output& out, const sweep::SweepSummary& summary, size_t parallel) {
  out.print("%zu runs, %zu at a time: %zu ok, %zu failed\n", summary.runs.size(), parallel,
            summary.runs.size() - summary.failed, summary.failed);
  for (const sweep::SweptRun& run : summary.runs)
    if (!run.figures) out.print("  %s: %s: %s\n", run.name.c_str(), run.status.c_str(), run.message.c_str());
  out.print("table: %s\n", summary.csv.c_str());
  for (const std::filesystem::path& image : summary.images) out.print("plot: %s\n", image.c_str());
  if (!summary.plotFault.empty()) out.print("%s\n", summary.plotFault.c_str());
}

int sweepWith(const SweepArgs& args, Output& out) {
  const sweep::SweepOptions options = {
      .program = kSelf,
      .config = args.config,
      .parameters = sweep::parseSettings(args.settings),
      .parallel = args.parallel,
      .exact = args.exact,
      .outDir = args.outDir,
      .gnuplot = sweep::findProgram("gnuplot"),
      .progress = progress::wanted(args.progress, stderr, false) ? stderr : nullptr,
  };
  const sweep::SweepSummary summary = sweep::runSweep(options);
  printSummary(out, summary, options.parallel);
  return summary.failed == 0 && summary.plotFault.empty() ? 0 : 1;
}

}  // namespace

Command addSweepCommand(CLI::App& app) {
  auto args = std::make_shared<SweepArgs>();
  CLI::App* sweep = app.add_subcommand(
      "sweep",
      "Run the miner once for every combination of the given parameter values, several runs at once,\n"
      "each in DIR/runs/<name from its values> with its own outputs and JSON record; then write\n"
      "DIR/sweep.csv (one row per run and size) and plots against the first swept parameter:\n"
      "DIR/precision_recall.png, DIR/entries_stored.png and DIR/time.png (one line per size and per\n"
      "value of the second swept parameter). A failed run is a row with its status and message; the\n"
      "exit status is 1 when a run failed or the plots could not be drawn.");
  sweep->add_option("-c,--config", args->config, "The configuration file every run starts from")
      ->capture_default_str();
  sweep->add_option("--set", args->settings,
                    "NAME=V1,V2,...: the values of one parameter (a token name from the configuration table);\n"
                    "repeat for more parameters. The first is the plots' x axis, the second gives one line\n"
                    "per value")
      ->required()
      ->allow_extra_args(false);
  sweep->add_option("-j,--jobs", args->parallel, "Runs at once (default: the number of cores)")
      ->check(CLI::PositiveNumber);
  sweep->add_flag("--exact", args->exact, "Every run also computes the exact top K of every size");
  sweep->add_option("-o,--out-dir", args->outDir, "Folder of the sweep's results (created when missing)")
      ->required();
  addProgressFlags(*sweep, args->progress, "standard error is a terminal");
  return {sweep, [args](Output& out) { return sweepWith(*args, out); }};
}

}  // namespace skarnel::cli
