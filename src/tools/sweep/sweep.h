// A parameter sweep: one run of the program per combination of the swept
// values, run in parallel, then the table of their figures and the plots.
#pragma once

#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/sweep/grid.h"
#include "tools/sweep/swept_run.h"

namespace skarnel::sweep {

struct SweepOptions {
  std::string program;                // the skarnel binary run for every combination
  std::string config;                 // configuration file given to every run
  std::vector<Parameter> parameters;  // swept parameters, at least one
  size_t parallel = 1;                // runs at once
  size_t threadsPerRun = 1;           // each run's --threads, so that the runs together fill the cores
  bool exact = false;                 // runs compute the exact top K too
  std::filesystem::path outDir;       // created when missing
  std::string gnuplot;                // gnuplot's path; "" draws no plots
  std::FILE* progress = nullptr;      // where the sweep's progress line goes; nullptr: nowhere
  size_t maxRuns = kDefaultMaxRuns;   // more combinations than this are refused
  std::string maxMemory = {};         // each run's --max-memory; "" = none
};

struct SweepSummary {
  std::vector<SweptRun> runs;                 // in grid order
  size_t failed = 0;                          // runs that are not ok
  std::filesystem::path csv;                  // the table written
  std::vector<std::filesystem::path> images;  // the plots drawn
  std::string plotFault;                      // why no plots were drawn, one line; "" when they were
};

// The command line of the run of `values` whose outputs go to `runDir`.
std::vector<std::string> runCommand(const SweepOptions& options, const Combination& values,
                                    const std::filesystem::path& runDir);

// The message of a failed run: the first line of its standard error, else the
// last line of its standard output, else "no message".
std::string failureMessage(const std::string& standardOutput, const std::string& standardError);

// Runs the sweep: refuses a grid of more than maxRuns combinations (RunError,
// status 2) and an outDir holding sweep outputs it cannot tell are an
// earlier sweep's (clearEarlierOutputs), before making anything; removes an
// earlier sweep's outputs; then every run in outDir/runs/<name>, its folder
// made as it starts (its outputs, run.json, stdout.txt and stderr.txt),
// then outDir/sweep.csv and the plots in outDir, and the list of them all
// (kOutputsList). A failed run is a row of the table, not a failure of the
// sweep. Throws RunError (status 1) when the folder or the table cannot be
// written.
SweepSummary runSweep(const SweepOptions& options);

}  // namespace skarnel::sweep
