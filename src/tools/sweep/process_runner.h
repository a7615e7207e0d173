// Runs a list of programs as child processes, a bounded number at once, each
// with its standard output and standard error sent to files.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace skarnel::sweep {

// One program to run.
struct Job {
  std::vector<std::string> argv;     // argv[0] is the program's path (no PATH search)
  std::filesystem::path stdoutFile;  // created or emptied; the child's standard output
  std::filesystem::path stderrFile;  // likewise for standard error
};

// How a job ended.
struct Outcome {
  bool started = false;  // false: it could not be started (see `fault`)
  int exitStatus = -1;   // when it exited; -1 otherwise
  int signal = 0;        // when a signal ended it; 0 otherwise
  std::string fault;     // why it could not be started

  bool succeeded() const { return started && exitStatus == 0; }
  // "ok", "exit 1", "signal 9", "not started".
  std::string statusText() const;
};

// Called when job `index` has ended (in the order they end).
using OnEnd = std::function<void(size_t index, const Outcome& outcome)>;
// Called about five times a second while jobs run.
using OnTick = std::function<void()>;

// Called just before job `index` starts, to make what it needs; returns ""
// to start it, or why it cannot start (it then ends not started).
using BeforeStart = std::function<std::string(size_t index)>;

// Runs every job, at most `parallel` (at least 1) at a time, in list order,
// with standard input from /dev/null and the working directory of this
// process; waits for all of them. Outcomes are in the order of `jobs`. Only
// the jobs' own processes are waited for.
std::vector<Outcome> runJobs(const std::vector<Job>& jobs, size_t parallel, const OnEnd& onEnd = {},
                             const OnTick& onTick = {}, const BeforeStart& beforeStart = {});

}  // namespace skarnel::sweep
