// Start-up: without arguments the configured run; otherwise the subcommand
// given. Failures end with one line and their status.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <new>
#include <vector>

#include "cli/command.h"
#include "engine/config.h"
#include "engine/errors.h"
#include "engine/stream_run.h"

namespace {

constexpr const char* kVersion = "skarnel 1.1.0";
constexpr int kUsageStatus = 2;

int fail(const char* message, int status) {
  std::fputs(message, stdout);
  std::fflush(stdout);
  return status;
}

// The run of configSample.txt in the working directory.
int configuredRun() {
  std::fputs("Reading the config...\n", stdout);
  const skarnel::Params params = skarnel::skarnel_input(skarnel::kConfigFile);
  std::fputs("Testing...\n", stdout);
  skarnel::skarnel_process(params, stdout);
  std::fflush(stdout);
  return 0;
}

// Runs `action` with the one error path: RunError and exhausted memory.
int guarded(const skarnel::cli::Action& action) {
  try {
    return action();
  } catch (const skarnel::RunError& e) {
    return fail(e.message().c_str(), e.status());
  } catch (const std::bad_alloc&) {
    return fail(skarnel::kOutOfMemory, 1);
  }
}

// Parse errors give one line on standard error and status 2; --help and
// --version print and give 0.
int parseFailure(const CLI::App& app, const CLI::ParseError& e) {
  if (e.get_exit_code() == static_cast<int>(CLI::ExitCodes::Success)) {
    std::fputs(app.help().c_str(), stdout);
    return 0;
  }
  std::fprintf(stderr, "skarnel: %s\nRun 'skarnel --help' for the commands and their options.\n",
               e.what());
  return kUsageStatus;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc <= 1) return guarded(configuredRun);

  CLI::App app{
      "Mines the most frequent itemsets of every size from a transaction stream under a sliding\n"
      "window, and compares the result with the miner run on the final window.\n"
      "Without a subcommand it runs configSample.txt in the working directory.",
      "skarnel"};
  app.set_version_flag("--version", kVersion);
  app.require_subcommand(1);
  const std::vector<skarnel::cli::Command> commands = {
      skarnel::cli::addRunCommand(app),
      skarnel::cli::addSweepCommand(app),
  };

  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    std::fputs(app.help().c_str(), stdout);
    return 0;
  } catch (const CLI::CallForVersion&) {
    std::printf("%s\n", kVersion);
    return 0;
  } catch (const CLI::ParseError& e) {
    return parseFailure(app, e);
  }
  for (const skarnel::cli::Command& command : commands)
    if (command.parser->parsed()) return guarded(command.action);
  return kUsageStatus;
}
