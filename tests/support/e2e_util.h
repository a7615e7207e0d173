// Helpers for end-to-end tests of the `skarnel` binary: the one way to run it
// in a folder (run() with its options), and reading what it printed.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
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
