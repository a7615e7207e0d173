// Start-up: without arguments the configured run; otherwise the subcommand
// given. Failures end with one line and their status. Everything printed goes
// through the output layer; standard output is flushed and closed, checked,
// before the status is returned.
#include <CLI/CLI.hpp>

#include <csignal>
#include <cstdio>
#include <new>
#include <string>
#include <vector>

#ifdef __GLIBC__
#include <malloc.h>
#include <pthread.h>
#endif

#include "cli/command.h"
#include "engine/base/errors.h"
#include "engine/base/output.h"
#include "engine/config.h"
#include "engine/stream/run_driver.h"
#include "tools/folder_lock.h"

namespace {

using skarnel::FileOutput;
using skarnel::Output;

constexpr const char* kVersion = "skarnel 1.1.0";
constexpr int kUsageStatus = 2;

using skarnel::cli::Failures;

// Prints `message` where the command's failures go: standard error, or
// after what the command printed on standard output (a failure of standard
// output itself travels on to main).
void printFailure(Output& out, Failures where, const std::string& message) {
  if (where == Failures::onStandardError)
    std::fputs(message.c_str(), stderr);
  else
    out.write(message);
}

// Prints a run's failure where it belongs; a failed write always goes to
// standard error, since standard output may be the broken file.
int fail(Output& out, Failures where, const skarnel::RunError& e) {
  printFailure(out, e.channel() == skarnel::Channel::standardError ? Failures::onStandardError : where, e.message());
  return e.status();
}

// The run of configSample.txt in the working directory.
int configuredRun(Output& out) {
  out.write("Reading the config...\n");
  const skarnel::Params params = skarnel::skarnel_input(skarnel::kConfigFile);
  const skarnel::tools::FolderLock lock("");
  out.write("Testing...\n");
  skarnel::skarnel_process(params, out);
  return 0;
}

// Runs `action` with the one error path: RunError and exhausted memory.
int guarded(Output& out, const skarnel::cli::Action& action, Failures where) {
  try {
    return action(out);
  } catch (const skarnel::RunError& e) {
    return fail(out, where, e);
  } catch (const std::bad_alloc&) {
    printFailure(out, where, skarnel::kOutOfMemory);
    return 1;
  }
}

// A usage fault: one line on standard error naming the command and where its
// options are explained, status 2.
int usageFault(const std::string& command, const std::string& what) {
  std::fprintf(stderr, "%s: %s (see '%s --help')\n", command.c_str(), what.c_str(), command.c_str());
  return kUsageStatus;
}

// The command line as far as the parser got: "skarnel" or "skarnel <sub>".
std::string commandParsed(const CLI::App& app) {
  for (const CLI::App* sub : app.get_subcommands()) return "skarnel " + sub->get_name();
  return "skarnel";
}

// Parse errors give one line on standard error and status 2; --help and
// --version print and give 0.
int parseFailure(Output& out, const CLI::App& app, const CLI::ParseError& e) {
  if (e.get_exit_code() == static_cast<int>(CLI::ExitCodes::Success)) {
    out.write(app.help());
    return 0;
  }
  return usageFault(commandParsed(app), e.what());
}

// The first argument names a subcommand unless it is an option.
bool namesUnknownSubcommand(const CLI::App& app, const std::string& first) {
  if (first.empty() || first[0] == '-') return false;
  for (const CLI::App* sub : app.get_subcommands({}))
    if (sub->check_name(first)) return false;
  return true;
}

std::string subcommandNames(const CLI::App& app) {
  std::string names;
  for (const CLI::App* sub : app.get_subcommands({})) names += (names.empty() ? "" : ", ") + sub->get_name();
  return names;
}

int commandLine(int argc, char** argv, Output& out) {
  CLI::App app{
      "Mines the most frequent itemsets of every size from a transaction stream under a sliding\n"
      "window, and compares the result with the miner run on the final window.\n"
      "Without arguments it runs configSample.txt in the working directory.",
      "skarnel"};
  app.set_version_flag("--version", kVersion, "Print the version and exit");
  app.set_help_flag("-h,--help", "Print this help and exit");
  app.require_subcommand(0, 1);
  skarnel::cli::usePlainHelp(app);
  const std::vector<skarnel::cli::Command> commands = {
      skarnel::cli::addRunCommand(app),   skarnel::cli::addImportCommand(app), skarnel::cli::addReportCommand(app),
      skarnel::cli::addSweepCommand(app), skarnel::cli::addStreamCommand(app),
  };
  app.footer(
      "Examples:\n"
      "  skarnel import examples/mushroom.dat -o try/mushroom   a data set into a folder that runs\n"
      "  cd try/mushroom && skarnel                             the run of configSample.txt there\n"
      "  skarnel run --json run.json --exact                    the same run, recorded with the true top K\n"
      "  skarnel report run.json --top 10                       the record as a table\n"
      "  skarnel sweep --set sigma=0.05,0.1,0.2 -o sweep        one run per value, a table and plots\n"
      "  gen | skarnel stream --format csv                       the top K of an endless source, a JSON line a batch\n"
      "\n"
      "Run 'skarnel SUBCOMMAND --help' for the options of a subcommand.\n"
      "A run (without arguments, or 'skarnel run') prints its failures on standard output, after\n"
      "what it printed, with status 1; import, report, sweep and stream print theirs on standard error.\n"
      "A misused option gives one line on standard error and status 2.");

  if (namesUnknownSubcommand(app, argv[1]))
    return usageFault("skarnel",
                      std::string("unknown subcommand '") + argv[1] + "'; the subcommands are " + subcommandNames(app));
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    out.write(app.help());
    return 0;
  } catch (const CLI::CallForVersion&) {
    out.print("%s\n", kVersion);
    return 0;
  } catch (const CLI::ParseError& e) {
    return parseFailure(out, app, e);
  }
  for (const skarnel::cli::Command& command : commands)
    if (command.parser->parsed()) return guarded(out, command.action, command.failures);
  return usageFault("skarnel", "a subcommand is required");
}

// Batches mined side by side allocate and free trees, counts and result
// lists of a few hundred KiB to a few MiB, many times a second. Under the C
// library's defaults a block that large is mapped fresh and unmapped on
// free once the process has set any threshold, so every batch paid for its
// pages again (page faults were a fifth of a one-thread run's CPU on a
// million transactions).
// Blocks below kMmapThresholdBytes come from the heap and are reused; what
// is freed at its top goes back to the system past kTrimThresholdBytes, so
// a run's peak stays near what its batches hold at once.
void reuseFreedMemory() {
#ifdef __GLIBC__
  constexpr int kMmapThresholdBytes = 32 << 20;
  constexpr int kTrimThresholdBytes = 32 << 20;
  mallopt(M_MMAP_THRESHOLD, kMmapThresholdBytes);
  mallopt(M_TRIM_THRESHOLD, kTrimThresholdBytes);
#endif
}

// Every thread costs address space before it allocates a byte: the C
// library gives each new thread an allocator arena of its own, reserving
// 64 MiB, up to eight per core, and a stack as large as the stack limit
// (8 MiB by default). Under an address-space limit (ulimit -v) one thread
// per core then failed where one thread passed. The threads share one arena
// (each keeps its own cache of small blocks, so they seldom wait: no
// slower on retail and kosarak at 15 threads, VmPeak 58 MB instead of
// 537 MB) and worker stacks are kThreadStackBytes (the deepest recursion,
// the growth of an itemset, is bounded by expectedK).
void boundThreadCosts() {
#ifdef __GLIBC__
  constexpr int kArenas = 1;
  mallopt(M_ARENA_MAX, kArenas);
  constexpr size_t kThreadStackBytes = size_t{2} << 20;
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) return;
  if (pthread_attr_setstacksize(&attr, kThreadStackBytes) == 0) pthread_setattr_default_np(&attr);
  pthread_attr_destroy(&attr);
#endif
}

}  // namespace

int main(int argc, char** argv) {
  reuseFreedMemory();
  boundThreadCosts();
  std::signal(SIGPIPE, SIG_IGN);  // a closed pipe is a failed write, reported as such
  FileOutput out = FileOutput::standardOutput();
  try {
    const int status =
        argc <= 1 ? guarded(out, configuredRun, Failures::onStandardOutput) : commandLine(argc, argv, out);
    out.close();
    return status;
  } catch (const skarnel::RunError& e) {  // standard output itself failed
    std::fputs(e.message().c_str(), stderr);
    return e.status();
  }
}
