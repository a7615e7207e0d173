/*
 * Starts child processes with posix_spawn and watches them from the calling thread with
 * non-blocking waits. runJobs fills the free slots in list order, looks once at each running
 * process, reports those that ended and sleeps before looking again. The callbacks run inside that
 * loop, so a slow one delays both new starts and the noticing of ended jobs.
 */
#include "tools/sweep/process_runner.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

extern char** environ;

namespace skarnel::sweep {

namespace {

// Pause between two looks at the running jobs.
constexpr std::chrono::milliseconds kPollPause{20};
// Looks per call of OnTick.
constexpr int kPollsPerTick = 10;

// posix_spawn file actions, released with the object.
class FileActions {
 public:
  FileActions() { posix_spawn_file_actions_init(&actions_); }
  ~FileActions() { posix_spawn_file_actions_destroy(&actions_); }
  FileActions(const FileActions&) = delete;
  FileActions& operator=(const FileActions&) = delete;

  // The file is opened while the child is being spawned, not by this call. The mode 0666 is
  // reduced by the umask and matters only with O_CREAT.
  void open(int fd, const std::filesystem::path& path, int flags) {
    posix_spawn_file_actions_addopen(&actions_, fd, path.c_str(), flags, 0666);
  }
  const posix_spawn_file_actions_t* get() const { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_;
};

// Starts `job`; returns its process id, or -1 with `outcome.fault` set.
pid_t start(const Job& job, Outcome& outcome) {
  if (job.argv.empty()) {
    outcome.fault = "no program given";
    return -1;
  }
  FileActions actions;
  actions.open(STDIN_FILENO, "/dev/null", O_RDONLY);
  actions.open(STDOUT_FILENO, job.stdoutFile, O_WRONLY | O_CREAT | O_TRUNC);
  actions.open(STDERR_FILENO, job.stderrFile, O_WRONLY | O_CREAT | O_TRUNC);
  std::vector<char*> argv;
  // posix_spawn takes non-const pointers but does not change the strings. They stay owned by
  // `job`, which outlives the call.
  for (const std::string& arg : job.argv) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  // The error number is the return value, which is why the message is made from `error` and not
  // from errno.
  const int error = posix_spawn(&pid, argv[0], actions.get(), nullptr, argv.data(), environ);
  if (error != 0) {
    outcome.fault = job.argv[0] + ": " + std::strerror(error);
    return -1;
  }
  outcome.started = true;
  return pid;
}

// Whether `pid` has ended; fills `outcome` when it has.
bool ended(pid_t pid, Outcome& outcome) {
  int status = 0;
  pid_t got = 0;
  // WNOHANG makes waitpid return 0 while the process still runs.
  do got = waitpid(pid, &status, WNOHANG);
  while (got < 0 && errno == EINTR);
  if (got == 0) return false;
  // Counting a lost process as ended keeps runJobs from polling it forever. With exitStatus -1 and
  // signal 0 its status text is "unknown".
  if (got < 0) {
    outcome.fault = std::string("lost track of the process: ") + std::strerror(errno);
    return true;
  }
  if (WIFEXITED(status)) outcome.exitStatus = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) outcome.signal = WTERMSIG(status);
  return true;
}

struct Running {
  size_t index;
  pid_t pid;
};

}  // namespace

std::string Outcome::statusText() const {
  if (!started) return "not started";
  // Tested before exitStatus, which is also -1 for a job that a signal ended.
  if (signal != 0) return "signal " + std::to_string(signal);
  if (exitStatus < 0) return "unknown";
  return exitStatus == 0 ? "ok" : "exit " + std::to_string(exitStatus);
}

std::vector<Outcome> runJobs(const std::vector<Job>& jobs, size_t parallel, const OnEnd& onEnd, const OnTick& onTick,
                             const BeforeStart& beforeStart) {
  std::vector<Outcome> outcomes(jobs.size());
  std::vector<Running> running;
  size_t next = 0;
  int polls = 0;
  const auto finish = [&](size_t index) {
    if (onEnd) onEnd(index, outcomes[index]);
  };
  while (next < jobs.size() || !running.empty()) {
    // A `parallel` of 0 counts as 1; otherwise no job would ever start and the outer loop would
    // not end.
    while (next < jobs.size() && running.size() < std::max<size_t>(parallel, 1)) {
      // A fault from beforeStart skips the spawn, and the job finishes at once without taking a
      // slot.
      outcomes[next].fault = beforeStart ? beforeStart(next) : "";
      const pid_t pid = outcomes[next].fault.empty() ? start(jobs[next], outcomes[next]) : -1;
      if (pid < 0)
        finish(next);
      else
        running.push_back({next, pid});
      ++next;
    }
    // stable_partition calls the predicate exactly once per element. That matters because a
    // successful waitpid reaps the process, and a second call for it would fail.
    const auto done = std::stable_partition(running.begin(), running.end(),
                                            [&](const Running& r) { return !ended(r.pid, outcomes[r.index]); });
    for (auto r = done; r != running.end(); ++r) finish(r->index);
    running.erase(done, running.end());
    if (onTick && ++polls % kPollsPerTick == 0) onTick();
    if (!running.empty()) std::this_thread::sleep_for(kPollPause);
  }
  return outcomes;
}

}  // namespace skarnel::sweep
