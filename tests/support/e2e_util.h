// Helpers for end-to-end tests of the `skarnel` binary: a temporary working
// directory, a run of the binary in it, and reading its files back.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace skarnel::e2e {

// Whole contents of `path`; throws when it cannot be read.
inline std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Creates or replaces `path` with exactly `text`.
inline void writeFile(const std::filesystem::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) throw std::runtime_error("cannot write " + path.string());
  out << text;
}

// A fresh empty directory under the system's temporary directory, removed
// with everything in it when the object goes.
class TempDir {
 public:
  TempDir() {
    std::random_device seed;
    std::mt19937_64 random(seed());
    const auto base = std::filesystem::temp_directory_path();
    for (;;) {
      path_ = base / ("skarnel-test-" + std::to_string(random()));
      if (std::filesystem::create_directory(path_)) return;
    }
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

  void write(const std::string& name, const std::string& text) const { writeFile(path_ / name, text); }
  std::string read(const std::string& name) const { return readFile(path_ / name); }
  bool exists(const std::string& name) const { return std::filesystem::exists(path_ / name); }

 private:
  std::filesystem::path path_;
};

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
      "cd " + shellQuoted(dir.string()) + " && ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}exitcode=" +
      status + "\" UBSAN_OPTIONS=\"${UBSAN_OPTIONS:+$UBSAN_OPTIONS:}exitcode=" + status +
      "\" TSAN_OPTIONS=\"${TSAN_OPTIONS:+$TSAN_OPTIONS:}exitcode=" + status + "\" " + shellQuoted(binary);
  for (const std::string& arg : args) {
    command += ' ';
    command += shellQuoted(arg);
  }
  return command;
}

}  // namespace detail

// Runs `binary` (default: the built skarnel) with `dir` as working directory,
// the arguments `args` and no standard input, after the shell command
// `limits` (e.g. "ulimit -v 262144") when one is given. Standard error is not
// captured.
inline RunResult runArgsIn(const std::filesystem::path& dir, const std::vector<std::string>& args,
                           const std::string& binary = SKARNEL_BINARY, const std::string& limits = "") {
  const std::string before = limits.empty() ? std::string() : limits + " && ";
  return detail::runShell(before + detail::binaryIn(dir, binary, args) + " </dev/null");
}

// As runArgsIn, with no arguments.
inline RunResult runIn(const std::filesystem::path& dir, const std::string& binary = SKARNEL_BINARY) {
  return runArgsIn(dir, {}, binary);
}

// As runArgsIn, with the arguments given as shell words (redirections allowed).
inline RunResult runIn(const std::filesystem::path& dir, const std::string& binary, const std::string& shellArgs) {
  return detail::runShell(detail::binaryIn(dir, binary, {}) + " " + shellArgs + " </dev/null");
}

// As runIn, with standard error captured in `err` and standard output sent to
// `stdoutTo` when one is given (e.g. "/dev/full"; `out` is then empty).
inline RunResult runCapturing(const std::filesystem::path& dir, const std::string& stdoutTo = "",
                              const std::string& binary = SKARNEL_BINARY) {
  TempDir errDir;
  const std::filesystem::path errFile = errDir / "stderr.txt";
  std::string redirect = " </dev/null 2>" + detail::shellQuoted(errFile.string());
  if (!stdoutTo.empty()) redirect += " >" + detail::shellQuoted(stdoutTo);
  RunResult result = detail::runShell(detail::binaryIn(dir, binary, {}) + redirect);
  result.err = readFile(errFile);
  return result;
}

// Runs the built skarnel with `args` in `dir`, capturing standard error too.
// Standard input is the output of the shell command `producer` (run in
// `dir`, through a pipe, so unseekable), or empty when `producer` is "".
inline RunResult runWithArgs(const std::filesystem::path& dir, const std::vector<std::string>& args,
                             const std::string& producer = "") {
  TempDir errDir;
  const std::filesystem::path errFile = errDir / "stderr.txt";
  const std::string input = producer.empty() ? "</dev/null" : "";
  const std::string feed = producer.empty() ? "" : "cd " + detail::shellQuoted(dir.string()) + " && (" + producer + ") | ";
  RunResult r = detail::runShell(feed + "(" + detail::binaryIn(dir, SKARNEL_BINARY, args) + " " + input +
                                 " 2>" + detail::shellQuoted(errFile.string()) + ")");
  r.err = readFile(errFile);
  return r;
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

// A configuration file's text in the conventional layout: tokens 1-6 on the
// first line, 7-9 on the second, every later token on a line of its own.
inline std::string configText(const std::vector<std::string>& tokens) {
  std::string text;
  for (size_t i = 0; i < tokens.size(); ++i) text += tokens[i] + ((i == 5 || i >= 8) ? "\n" : " ");
  return text;
}

// Path of a file in tests/fixtures.
inline std::filesystem::path fixture(const std::string& name) {
  return std::filesystem::path(SKARNEL_FIXTURES) / name;
}

}  // namespace skarnel::e2e
