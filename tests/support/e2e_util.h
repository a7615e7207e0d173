// Helpers for end-to-end tests of the `skarnel` binary: the one way to run it
// in a folder (run() with its options), and reading what it printed.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/config_text.h"
#include "support/files.h"

namespace skarnel::e2e {

// What one run of the binary gave.
struct RunResult {
  std::string out;  // everything written to standard output
  std::string err;  // everything written to standard error, when it was captured
  int status = -1;  // exit status; 128 + signal number when killed by a signal
};

// Status a sanitizer ends the run with when it finds a fault, so that a fault
// is never taken for one of the program's own statuses.
inline constexpr int kSanitizerStatus = 86;

namespace detail {

inline std::string shellQuoted(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'')
      quoted += "'\\''";
    else
      quoted += c;
  }
  return quoted + "'";
}

// Runs the shell command `command`, returning its standard output and status.
inline RunResult runShell(const std::string& command) {
  std::fflush(nullptr);
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) throw std::runtime_error("cannot run " + command);
  RunResult result;
  char chunk[4096];
  size_t got = 0;
  while ((got = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) result.out.append(chunk, got);
  const int wait = pclose(pipe);
  if (WIFEXITED(wait))
    result.status = WEXITSTATUS(wait);
  else if (WIFSIGNALED(wait))
    result.status = 128 + WTERMSIG(wait);
  return result;
}

// "cd <dir> && <sanitizer settings> <binary> <args>"
inline std::string binaryIn(const std::filesystem::path& dir, const std::string& binary,
                            const std::vector<std::string>& args) {
  const std::string status = std::to_string(kSanitizerStatus);
  std::string command =
      "cd " + shellQuoted(dir.string()) + " && ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}exitcode=" + status +
      "\" UBSAN_OPTIONS=\"${UBSAN_OPTIONS:+$UBSAN_OPTIONS:}exitcode=" + status +
      "\" TSAN_OPTIONS=\"${TSAN_OPTIONS:+$TSAN_OPTIONS:}exitcode=" + status + "\" " + shellQuoted(binary);
  for (const std::string& arg : args) {
    command += ' ';
    command += shellQuoted(arg);
  }
  return command;
}

}  // namespace detail

// How to run the binary: its arguments and where its standard streams go.
struct RunOptions {
  std::vector<std::string> args = {};  // each passed as one word
  bool captureErr = false;             // standard error into RunResult::err (else the test's own)
  std::string stdoutTo = {};           // a file for standard output ("" = read back into `out`)
  std::string stdinFrom = {};          // shell command run in the folder, piped in ("" = no input)
  std::string limits = {};             // shell command run just before, e.g. "ulimit -v 262144"
};

// Runs the built skarnel with `dir` as working directory, as `options` says.
inline RunResult run(const std::filesystem::path& dir, const RunOptions& options = {}) {
  std::optional<TempDir> errDir;
  std::string command = detail::binaryIn(dir, SKARNEL_BINARY, options.args);
  if (options.stdinFrom.empty()) command += " </dev/null";
  if (options.captureErr) command += " 2>" + detail::shellQuoted((errDir.emplace() / "stderr.txt").string());
  if (!options.stdoutTo.empty()) command += " >" + detail::shellQuoted(options.stdoutTo);
  if (!options.limits.empty()) command = options.limits + " && " + command;
  if (!options.stdinFrom.empty())
    command = "cd " + detail::shellQuoted(dir.string()) + " && (" + options.stdinFrom + ") | (" + command + ")";
  RunResult result = detail::runShell(command);
  if (errDir) result.err = readFile(*errDir / "stderr.txt");
  return result;
}

// The binary started in the background, for a test that feeds it, reads it
// or signals it while it runs. Standard input is a pipe the test writes to
// (inputFd()) unless `stdinFrom` names a file; standard output a pipe the
// test reads (outputFd()) unless `stdoutTo` names a file; standard error goes
// to `stderrTo` (a file) when given. The process is killed and waited for
// when the object goes, if the test did not wait.
class Started {
 public:
  struct Io {
    std::string stdinFrom = {};  // a file; "" = a pipe from the test
    std::string stdoutTo = {};   // a file; "" = a pipe to the test
    std::string stderrTo = {};   // a file; "" = the test's own
  };

  Started(const std::filesystem::path& dir, const std::vector<std::string>& args, const Io& io) {
    int in[2] = {-1, -1};
    int out[2] = {-1, -1};
    if ((io.stdinFrom.empty() && ::pipe(in) != 0) || (io.stdoutTo.empty() && ::pipe(out) != 0))
      throw std::runtime_error("cannot make a pipe");
    std::fflush(nullptr);
    pid_ = ::fork();
    if (pid_ < 0) throw std::runtime_error("cannot fork");
    if (pid_ == 0) child(dir, args, io, in, out);
    input_ = in[1];
    output_ = out[0];
    closeFd(in[0]);
    closeFd(out[1]);
  }
  ~Started() {
    closeInput();
    closeOutput();
    if (pid_ > 0 && status_ < 0) {
      ::kill(pid_, SIGKILL);
      wait();
    }
  }
  Started(const Started&) = delete;
  Started& operator=(const Started&) = delete;

  int inputFd() const { return input_; }
  int outputFd() const { return output_; }
  void closeInput() { closeFd(std::exchange(input_, -1)); }
  void closeOutput() { closeFd(std::exchange(output_, -1)); }
  void signal(int number) const { ::kill(pid_, number); }

  // Waits for the end; the exit status, or 128 + the signal that killed it.
  int wait() {
    if (status_ >= 0) return status_;
    int raw = 0;
    while (::waitpid(pid_, &raw, 0) < 0 && errno == EINTR) {
    }
    status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    return status_;
  }

 private:
  static void closeFd(int fd) {
    if (fd >= 0) ::close(fd);
  }
  static void redirect(const std::string& file, int flags, int fd) {
    const int opened = ::open(file.c_str(), flags, 0644);
    if (opened < 0) ::_exit(127);
    ::dup2(opened, fd);
    ::close(opened);
  }
  [[noreturn]] static void child(const std::filesystem::path& dir, const std::vector<std::string>& args, const Io& io,
                                 const int in[2], const int out[2]) {
    if (!io.stdinFrom.empty()) {
      redirect(io.stdinFrom, O_RDONLY, STDIN_FILENO);
    } else {
      ::dup2(in[0], STDIN_FILENO);
      ::close(in[0]);
      ::close(in[1]);
    }
    if (!io.stdoutTo.empty()) {
      redirect(io.stdoutTo, O_WRONLY | O_CREAT | O_TRUNC, STDOUT_FILENO);
    } else {
      ::dup2(out[1], STDOUT_FILENO);
      ::close(out[0]);
      ::close(out[1]);
    }
    if (!io.stderrTo.empty()) redirect(io.stderrTo, O_WRONLY | O_CREAT | O_TRUNC, STDERR_FILENO);
    if (::chdir(dir.c_str()) != 0) ::_exit(127);
    const std::string status = "exitcode=" + std::to_string(kSanitizerStatus);
    for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "TSAN_OPTIONS"}) {
      const char* before = std::getenv(name);
      ::setenv(name, (before != nullptr && *before != 0 ? std::string(before) + ":" + status : status).c_str(), 1);
    }
    std::vector<std::string> words = {SKARNEL_BINARY};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    ::execv(SKARNEL_BINARY, argv.data());
    ::_exit(127);
  }

  pid_t pid_ = -1;
  int input_ = -1;
  int output_ = -1;
  int status_ = -1;
};

// Waits, up to `limit`, until `done()` holds; false when it never did.
template <typename Condition>
bool waitFor(Condition done, std::chrono::milliseconds limit = std::chrono::seconds(60)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// The first `count` lines of `text` (each with its line end).
inline std::string firstLines(const std::string& text, int count) {
  size_t end = 0;
  for (int line = 0; line < count && end < text.size(); ++line) {
    const size_t next = text.find('\n', end);
    end = next == std::string::npos ? text.size() : next + 1;
  }
  return text.substr(0, end);
}

// Replaces the number in every line "User time : %f seconds" and
// "System time : %f seconds" by T, so that runs can be compared as text.
inline std::string maskCpuTimes(const std::string& text) {
  static constexpr const char* kLabels[] = {"User time : ", "System time : "};
  static constexpr std::string_view kTail = " seconds";
  std::string masked;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    end = end == std::string::npos ? text.size() : end;
    std::string_view line(text.data() + start, end - start);
    for (std::string_view label : kLabels) {
      if (line.size() > label.size() + kTail.size() && line.starts_with(label) && line.ends_with(kTail)) {
        masked.append(label).append("T").append(kTail);
        line = {};
        break;
      }
    }
    masked.append(line);
    if (end < text.size()) masked.push_back('\n');
    start = end + 1;
  }
  return masked;
}

}  // namespace skarnel::e2e
