// `skarnel sweep`: one run per combination of the given parameter values, in
// parallel, then a table of their figures and plots.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "cli/command.h"
#include "engine/base/errors.h"
#include "engine/base/output.h"
#include "engine/base/worker_pool.h"
#include "engine/config.h"
#include "tools/progress/progress_line.h"
#include "tools/run_inputs.h"
#include "tools/sweep/plots.h"
#include "tools/sweep/sweep.h"

namespace skarnel::cli {

namespace {

// The program every run starts: this very binary (the one running, even if
// its file is replaced during the sweep).
constexpr const char* kSelf = "/proc/self/exe";

struct SweepArgs {
  // The help of --config spells this default out by hand, so a change of kConfigFile needs a
  // change there as well.
  std::string config = kConfigFile;
  // One element per --set, in the order given. The order matters: the first parameter becomes the
  // x axis of the plots and the second gives the lines.
  std::vector<std::string> settings;
  // With this default each run gets a single thread, as sweepWith divides the same core count by
  // it.
  size_t parallel = static_cast<size_t>(usableCores());
  bool exact = false;
  std::string maxMemory;  // each run's cap; "" = none
  std::string outDir;
  size_t maxRuns = sweep::kDefaultMaxRuns;
  progress::Mode progress = progress::Mode::Auto;
};

// Prints the counts first, then one line for each run without figures, then the files made.
// Messages and paths pass through escapedControls, so a line break inside one cannot split its
// line or upset the terminal.
void printSummary(Output& out, const sweep::SweepSummary& summary, size_t parallel) {
  // The second figure is capped by the number of runs: 8 jobs for 3 runs prints "3 at a time". The
  // third is derived, so 6 runs with 2 failed print 4 ok.
  out.print("%zu runs, %zu at a time: %zu ok, %zu failed\n", summary.runs.size(),
            std::min(parallel, summary.runs.size()), summary.runs.size() - summary.failed, summary.failed);
  for (const sweep::SweptRun& run : summary.runs)
    if (!run.figures)
      out.print("  %s: %s: %s\n", run.name.c_str(), run.status.c_str(), escapedControls(run.message).c_str());
  out.print("table: %s\n", escapedControls(summary.csv.string()).c_str());
  for (const std::filesystem::path& image : summary.images)
    out.print("plot: %s\n", escapedControls(image.string()).c_str());
  if (!summary.plotFault.empty()) out.print("%s\n", escapedControls(summary.plotFault).c_str());
}

// A fault of a --set of the sweep: its form, then whether the run knows the
// name ("" when neither).
std::string sweptSettingFault(const std::string& setting) {
  // The form is judged on the whole text, the name only on the part before the first comma:
  // "K=5,10,20" is passed on as "K=5". Without a comma, find gives npos and substr keeps the whole
  // text.
  const std::string form = sweep::settingFault(setting);
  return form.empty() ? tools::settingFault(setting.substr(0, setting.find(','))) : form;
}

// Every run would fail without the configuration: say so once, before any.
void checkReadable(const std::string& config) {
  // The stream is a temporary, opened only to see whether that works and closed at once.
  if (!std::ifstream(config))
    throw RunError(config + ": cannot be opened; give the configuration file with -c FILE\n", 1);
}

// Settings and configuration are dealt with before runSweep, so a fault in either ends the command
// before a run starts.
int sweepWith(const SweepArgs& args, Output& out) {
  std::vector<sweep::Parameter> parameters = sweep::parseSettings(args.settings);
  checkReadable(args.config);
  // Designated initializers must follow the order in which SweepOptions declares its members. The
  // threads per run are the cores divided by the jobs, rounded down: 16 cores with 6 jobs give 2
  // each, and 8 cores with 20 jobs give 0, which the outer max lifts to 1. The inner max keeps the
  // division from ever seeing zero. The share follows the jobs asked for, not the number of runs,
  // so 2 runs under 16 jobs on 16 cores still get one thread each. A null progress stream means
  // that no progress is wanted.
  const sweep::SweepOptions options = {
      .program = kSelf,
      .config = args.config,
      .parameters = std::move(parameters),
      .parallel = args.parallel,
      .threadsPerRun = std::max<size_t>(1, static_cast<size_t>(usableCores()) / std::max<size_t>(1, args.parallel)),
      .exact = args.exact,
      .outDir = args.outDir,
      .gnuplot = sweep::findProgram("gnuplot"),
      .progress = progress::wanted(args.progress, stderr, false) ? stderr : nullptr,
      .maxRuns = args.maxRuns,
      .maxMemory = args.maxMemory,
  };
  const sweep::SweepSummary summary = sweep::runSweep(options);
  printSummary(out, summary, options.parallel);
  // A plot fault alone also gives status 1, even when every run succeeded.
  return summary.failed == 0 && summary.plotFault.empty() ? 0 : 1;
}

}  // namespace

Command addSweepCommand(CLI::App& app) {
  // Held by the returned action, because the options write into it when the command line is
  // parsed, after this function has returned.
  auto args = std::make_shared<SweepArgs>();
  // This variable has the name of the namespace sweep. Expressions such as sweep::kDefaultMaxRuns
  // below still work, since a name before :: is looked up among namespaces and types only.
  CLI::App* sweep = app.add_subcommand(
      "sweep",
      "Run the miner once for every combination of the given parameter values, several runs at once,\n"
      "each in DIR/runs/<name from its values> with its own outputs and JSON record; then write\n"
      "DIR/sweep.csv (one row per run and size) and plots against the first swept parameter (one\n"
      "line per size and per value of the second swept parameter):\n"
      "  DIR/precision_recall.png        precision and recall against the reference run\n"
      "  DIR/entries_stored.png          entries stored at the end of the stream\n"
      "  DIR/time.png                    CPU and wall time of the stream part\n"
      "  DIR/exact_precision_recall.png  against the true top K (with --exact)\n"
      "A third and later swept parameter give a set of these per value, named\n"
      "<plot>_<name>-<value>.png. A failed run is a row with its status and message; the exit\n"
      "status is 1 when a run failed or the plots could not be drawn. The sweep lists what it made\n"
      "in DIR/.skarnel-sweep; a later sweep into DIR removes those first, and refuses a DIR holding\n"
      "such names that no list accounts for.");
  sweep
      ->add_option("-c,--config", args->config,
                   "The configuration file every run starts from. Default: configSample.txt")
      ->type_name("FILE");
  // The commas are not split by CLI11: "K=5,10" arrives as one string, for the validator and later
  // for parseSettings. Two options with 3 and 2 values make 6 combinations. Extra arguments are
  // off so that each --set takes one word only.
  sweep
      ->add_option("--set", args->settings,
                   "The values of the configuration's token NAME, one run for each (with\n"
                   "every combination of the other --set values); repeat for more tokens.\n"
                   "The first is the plots' x axis, the second gives a line per value.\n"
                   "Required")
      ->type_name("NAME=V1,V2,...")
      ->required()
      ->allow_extra_args(false)
      ->check(CLI::Validator(sweptSettingFault, "", ""));
  // The lower bound of 1 matters to sweepWith, which divides the cores by this number.
  sweep
      ->add_option("-j,--jobs", args->parallel,
                   "Runs at once; each run gets an equal share of the cores as its\n--threads. Default: the cores this "
                   "process may use")
      ->type_name("N")
      ->check(wholeNumber("runs", 1));
  sweep->add_flag("--exact", args->exact,
                  "Every run also finds the true top K of every size; the table gets\n"
                  "its figures. Default: off");
  // The default in the help is built from the same constant that initializes maxRuns, so the two
  // cannot drift apart.
  sweep
      ->add_option("--max-runs", args->maxRuns,
                   "Most runs the sweep makes: a grid of more combinations is refused before\n"
                   "anything is made. Default: " +
                       std::to_string(sweep::kDefaultMaxRuns))
      ->type_name("N")
      ->check(wholeNumber("runs", 1));
  sweep->add_option("-o,--out-dir", args->outDir, "Folder of the sweep's results, created when missing. Required")
      ->type_name("DIR")
      ->required();
  addMaxMemoryOption(*sweep, args->maxMemory);
  addProgressFlags(*sweep, args->progress, "standard error is a terminal");
  return {sweep, [args](Output& out) { return sweepWith(*args, out); }};
}

}  // namespace skarnel::cli
