// Start-up: without arguments the configured run; otherwise the subcommand
// given. Failures end with one line and their status. Everything printed goes
// through the output layer; standard output is flushed and closed, checked,
// before the status is returned.
#include <CLI/CLI.hpp>

#include <csignal>
#include <cstdio>
#include <new>
#include <vector>

#include "cli/command.h"
#include "engine/config.h"
#include "engine/errors.h"
#include "engine/output.h"
#include "engine/stream_run.h"

namespace {

using skarnel::FileOutput;
using skarnel::Output;

constexpr const char* kVersion = "skarnel 1.1.0";
constexpr int kUsageStatus = 2;

// Prints a run's failure where it belongs; a failure of standard output
// itself travels on to main.
int fail(Output& out, const skarnel::RunError& e) {
  if (e.channel() == skarnel::Channel::standardError)
    std::fputs(e.message().c_str(), stderr);
  else
    out.write(e.message());
  return e.status();
}

// The run of configSample.txt in the working directory.
int configuredRun(Output& out) {
  out.write("Reading the config...\n");
  const skarnel::Params params = skarnel::skarnel_input(skarnel::kConfigFile);
  out.write("Testing...\n");
  skarnel::skarnel_process(params, out);
  return 0;
}

// Runs `action` with the one error path: RunError and exhausted memory.
int guarded(Output& out, const skarnel::cli::Action& action) {
  try {
    return action(out);
  } catch (const skarnel::RunError& e) {
    return fail(out, e);
  } catch (const std::bad_alloc&) {
    out.write(skarnel::kOutOfMemory);
    return 1;
  }
}

// Parse errors give one line on standard error and status 2; --help and
// --version print and give 0.
int parseFailure(Output& out, const CLI::App& app, const CLI::ParseError& e) {
  if (e.get_exit_code() == static_cast<int>(CLI::ExitCodes::Success)) {
    out.write(app.help());
    return 0;
  }
  std::fprintf(stderr, "skarnel: %s\nRun 'skarnel --help' for the commands and their options.\n",
               e.what());
  return kUsageStatus;
}

int commandLine(int argc, char** argv, Output& out) {
  CLI::App app{
      "Mines the most frequent itemsets of every size from a transaction stream under a sliding\n"
      "window, and compares the result with the miner run on the final window.\n"
      "Without a subcommand it runs configSample.txt in the working directory.",
      "skarnel"};
  app.set_version_flag("--version", kVersion);
  app.require_subcommand(1);
  const std::vector<skarnel::cli::Command> commands = {
      skarnel::cli::addRunCommand(app),
  };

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
    if (command.parser->parsed()) return guarded(out, command.action);
  return kUsageStatus;
}

}  // namespace

int main(int argc, char** argv) {
  std::signal(SIGPIPE, SIG_IGN);  // a closed pipe is a failed write, reported as such
  FileOutput out = FileOutput::standardOutput();
  try {
    const int status = argc <= 1 ? guarded(out, configuredRun) : commandLine(argc, argv, out);
    out.close();
    return status;
  } catch (const skarnel::RunError& e) {  // standard output itself failed
    std::fputs(e.message().c_str(), stderr);
    return e.status();
  }
}
