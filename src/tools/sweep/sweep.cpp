/*
 * Carries a sweep from its options to the table and plots: the grid is checked, the output folder
 * taken over, the jobs run, and their records turned into rows. Combinations, names, jobs and rows
 * are vectors sharing one index, which ties a run's folder to its row. Trouble with a single run
 * becomes that row's status and message, and trouble reported by the plotting becomes plotFault,
 * so neither stops the sweep. The list of outputs is written before the runs and again after the
 * plots, so a sweep cut short during its runs can be cleared by the next one.
 */
#include "tools/sweep/sweep.h"

#include <algorithm>
#include <chrono>
#include <sstream>

#include "engine/base/errors.h"
#include "engine/base/process_usage.h"
#include "tools/atomic_file.h"
#include "tools/progress/progress_line.h"
#include "tools/sweep/plots.h"
#include "tools/sweep/process_runner.h"
#include "tools/sweep/sweep_csv.h"
#include "tools/sweep/sweep_outputs.h"

namespace skarnel::sweep {

namespace {

namespace fs = std::filesystem;

constexpr const char* kRecordFile = "run.json";

// What every sweep may make in its folder before the plots.
const std::vector<std::string> kMadeFirst = {"runs", "plots", "sweep.csv"};

// A file that cannot be opened reads as empty, as for a run that never started and so left no
// output.
std::string contentsOrEmpty(const fs::path& path) { return tools::readWholeFile(path).value_or(""); }

// Blank lines are dropped along with a trailing carriage return: "a\r\n\r\nb" gives "a" and "b".
// The first or last element is thus a line with visible text, provided there is one.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> all;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.find_first_not_of(" \t") != std::string::npos) all.push_back(line);
  }
  return all;
}

// Makes the folder of a run as it starts; "" or why it cannot be made.
std::string prepareRunDir(const fs::path& dir) {
  std::error_code error;
  fs::create_directories(dir, error);
  // A record left in the folder would be taken for this run's if the program succeeded without
  // writing one. Removing a file that does not exist is no error.
  if (!error) fs::remove(dir / kRecordFile, error);
  return error ? dir.string() + ": cannot be prepared for a run: " + error.message() : "";
}

// The run's row: its figures when it succeeded and left its record.
SweptRun sweptRun(const std::string& name, const Combination& values, const Outcome& outcome, const fs::path& dir) {
  // The status starts as the process's own, "ok" for exit 0. The later branches replace it with
  // "no record" when a successful exit left no readable record.
  SweptRun run{name, values, outcome.statusText(), "", std::nullopt};
  const std::string out = contentsOrEmpty(dir / "stdout.txt"), err = contentsOrEmpty(dir / "stderr.txt");
  if (!outcome.started) {
    run.message = outcome.fault;
  } else if (!outcome.succeeded()) {
    run.message = failureMessage(out, err);
  } else if (!fs::exists(dir / kRecordFile)) {
    run.status = "no record";
    run.message = "no " + std::string(kRecordFile) + " written: " + failureMessage(out, err);
  } else {
    try {
      run.figures = readRunFigures(dir / kRecordFile);
    } catch (const RunError& e) {
      run.status = "no record";
      // The message may span lines or end in a line break, while a row holds one line.
      run.message = lines(e.message()).front();
    }
  }
  return run;
}

// Redraws the sweep's line as runs end and time passes. The runner starts a
// run as soon as one ends, so min(parallel, runs left) are under way.
class SweepDisplay {
 public:
  SweepDisplay(std::FILE* stream, size_t total, size_t parallel) : line_(stream), parallel_(parallel) {
    progress_.total = static_cast<int64_t>(total);
  }
  void ended(bool failed) {
    ++progress_.done;
    progress_.failed += failed ? 1 : 0;
    draw();
  }
  void draw() {
    if (!line_.active()) return;
    // With 10 runs, 4 in parallel and 8 done, min(4, 2) shows 2 under way.
    progress_.running = std::min(static_cast<int64_t>(parallel_), progress_.total - progress_.done);
    progress_.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    line_.show(progress::sweepLine(progress_, static_cast<uint64_t>(peakChildMemoryBytes())));
  }
  void clear() { line_.clear(); }

 private:
  progress::Line line_;
  size_t parallel_;
  progress::SweepProgress progress_;
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

std::vector<SweptRun> runAll(const SweepOptions& options, const std::vector<Combination>& grid,
                             const std::vector<std::string>& names) {
  std::vector<Job> jobs;
  for (size_t i = 0; i < grid.size(); ++i) {
    const fs::path dir = options.outDir / "runs" / names[i];
    jobs.push_back({runCommand(options, grid[i], dir), dir / "stdout.txt", dir / "stderr.txt"});
  }
  // The same lower bound of 1 as in runJobs, so that the display counts the slots really used.
  SweepDisplay display(options.progress, jobs.size(), std::max<size_t>(options.parallel, 1));
  display.draw();
  // Sized before the start because runs end in any order; each result goes to its own index, which
  // keeps grid order.
  std::vector<SweptRun> runs(jobs.size());
  const auto onEnd = [&](size_t i, const Outcome& outcome) {
    runs[i] = sweptRun(names[i], grid[i], outcome, jobs[i].stdoutFile.parent_path());
    // A run counts as failed when it has no figures, even after exit 0. runSweep counts
    // summary.failed by the same rule.
    display.ended(!runs[i].figures);
  };
  // The folder must exist before the spawn, since opening stdout.txt there creates the file but
  // not its parent folder.
  const auto beforeStart = [&](size_t i) { return prepareRunDir(jobs[i].stdoutFile.parent_path()); };
  runJobs(
      jobs, options.parallel, onEnd, [&] { display.draw(); }, beforeStart);
  display.clear();
  return runs;
}

void drawInto(SweepSummary& summary, const SweepOptions& options) {
  // Also true for an empty list of runs, where both sides are 0.
  if (summary.failed == summary.runs.size()) {
    summary.plotFault = "no run succeeded, so there is nothing to plot";
    return;
  }
  if (options.gnuplot.empty()) {
    summary.plotFault = "gnuplot was not found on PATH, so no plots were drawn (install gnuplot-nox)";
    return;
  }
  try {
    summary.images = drawPlots(options.parameters, summary.runs, options.outDir, options.gnuplot);
  } catch (const RunError& e) {
    summary.plotFault = lines(e.message()).front();
  }
}

}  // namespace

// The arguments reach the program as separate strings without a shell, so spaces in paths or
// values need no quoting. runAll sends stdout.txt and stderr.txt to the same `runDir` that is
// given to -o here.
std::vector<std::string> runCommand(const SweepOptions& options, const Combination& values, const fs::path& runDir) {
  std::vector<std::string> argv = {options.program, "run", "-c", options.config};
  for (const std::string& assignment : assignments(options.parameters, values)) {
    argv.push_back("--set");
    argv.push_back(assignment);
  }
  for (const std::string& arg :
       {std::string("-o"), runDir.string(), std::string("--json"), (runDir / kRecordFile).string(),
        std::string("--threads"), std::to_string(options.threadsPerRun), std::string("--no-progress")})
    argv.push_back(arg);
  if (options.exact) argv.push_back("--exact");
  if (!options.maxMemory.empty()) argv.insert(argv.end(), {"--max-memory", options.maxMemory});
  return argv;
}

// Standard error "\nbad value\nusage" gives "bad value". With standard error blank, standard
// output "reading\nstopped\n" gives "stopped".
std::string failureMessage(const std::string& standardOutput, const std::string& standardError) {
  const std::vector<std::string> err = lines(standardError), out = lines(standardOutput);
  if (!err.empty()) return err.front();
  return out.empty() ? "no message" : out.back();
}

// Clears an earlier sweep's outputs from the folder, makes it, and lists
// what this sweep is about to make there.
void prepareOutDir(const fs::path& dir) {
  // Clearing comes first because it needs the earlier list, which listOutputs then replaces.
  // Listing the names before anything is made lets the next sweep recognise the leftovers of an
  // interrupted one instead of refusing the folder.
  clearEarlierOutputs(dir);
  std::error_code error;
  fs::create_directories(dir, error);
  if (error) throw RunError(dir.string() + ": cannot be created: " + error.message() + "\n", 1);
  listOutputs(dir, kMadeFirst);
}

SweepSummary runSweep(const SweepOptions& options) {
  // Checked before the earlier outputs are removed and before the combinations are built, so a
  // refused grid costs nothing on disk.
  checkGridSize(options.parameters, options.maxRuns);
  prepareOutDir(options.outDir);
  const std::vector<Combination> grid = combinations(options.parameters);
  SweepSummary summary;
  summary.runs = runAll(options, grid, runNames(options.parameters, grid));
  for (const SweptRun& run : summary.runs) summary.failed += run.figures ? 0 : 1;
  summary.csv = options.outDir / "sweep.csv";
  // Written before the plots are drawn, so the table is there even when drawing fails.
  tools::writeFileAtomically(summary.csv.string(), sweepCsv(options.parameters, summary.runs, options.exact));
  drawInto(summary, options);
  // The second list adds the images by bare file name, because the list holds names within the
  // folder and clearEarlierOutputs refuses paths.
  std::vector<std::string> made = kMadeFirst;
  for (const fs::path& image : summary.images) made.push_back(image.filename().string());
  listOutputs(options.outDir, made);
  return summary;
}

}  // namespace skarnel::sweep
