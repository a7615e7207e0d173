// Runs a program with its standard error on a pseudo-terminal, to see what
// it draws there and what it writes elsewhere.
#pragma once

#include <fcntl.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace skarnel::testing {

struct PtyRun {
  std::string terminal;  // everything written to the terminal
  int status = -1;       // exit status; 128 + signal when killed
};

namespace detail {

// In the child: the terminal as standard error (and, with `stdoutFile` empty,
// standard output), the files as the rest; never returns.
[[noreturn]] inline void execOnTerminal(const std::vector<std::string>& argv, const std::filesystem::path& dir,
                                        const std::string& stdoutFile, const std::string& stderrFile) {
  if (chdir(dir.c_str()) != 0) _exit(127);
  const int in = open("/dev/null", O_RDONLY);
  dup2(in, STDIN_FILENO);
  if (!stdoutFile.empty()) dup2(open(stdoutFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), STDOUT_FILENO);
  if (!stderrFile.empty()) dup2(open(stderrFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), STDERR_FILENO);
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  execv(args[0], args.data());
  _exit(127);
}

inline std::string drain(int master) {
  std::string text;
  char chunk[4096];
  for (;;) {
    const ssize_t got = read(master, chunk, sizeof chunk);
    if (got > 0) {
      text.append(chunk, static_cast<size_t>(got));
    } else if (got < 0 && errno == EINTR) {
      continue;
    } else {
      return text;  // end of file, or EIO once the child has closed the terminal
    }
  }
}

}  // namespace detail

// Runs `argv` (argv[0] a path) in `dir` with standard input from /dev/null,
// standard output into `stdoutFile` (relative to `dir`; "" = the terminal)
// and standard error on the terminal, or into `stderrFile` when given.
inline PtyRun runOnTerminal(const std::vector<std::string>& argv, const std::filesystem::path& dir,
                            const std::string& stdoutFile, const std::string& stderrFile = "") {
  int master = -1;
  winsize size{};
  size.ws_col = 200;
  size.ws_row = 40;
  const pid_t pid = forkpty(&master, nullptr, nullptr, &size);
  if (pid < 0) throw std::runtime_error("forkpty failed");
  if (pid == 0) detail::execOnTerminal(argv, dir, stdoutFile, stderrFile);
  PtyRun run;
  run.terminal = detail::drain(master);
  int wait = 0;
  waitpid(pid, &wait, 0);
  run.terminal += detail::drain(master);
  close(master);  // only now: closing the terminal hangs up a child still running
  run.status = WIFEXITED(wait) ? WEXITSTATUS(wait) : 128 + WTERMSIG(wait);
  return run;
}

}  // namespace skarnel::testing
