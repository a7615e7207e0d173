// Start-up: without arguments the configured run; otherwise the subcommand
// given. Failures end with one line and their status.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <new>
#include <string>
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
int parseFailure(const CLI::App& app, const CLI::ParseError& e) {
  if (e.get_exit_code() == static_cast<int>(CLI::ExitCodes::Success)) {
    std::fputs(app.help().c_str(), stdout);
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

}  // namespace

int main(int argc, char** argv) {
  if (argc <= 1) return guarded(configuredRun);

  CLI::App app{
      "Mines the most frequent itemsets of every size from a transaction stream under a sliding\n"
      "window, and compares the result with the miner run on the final window.\n"
      "Without arguments it runs configSample.txt in the working directory.",
      "skarnel"};
  app.set_version_flag("--version", kVersion, "Print the version and exit");
  app.set_help_flag("-h,--help", "Print this help and exit");
  app.require_subcommand(0, 1);
  const std::vector<skarnel::cli::Command> commands = {
      skarnel::cli::addRunCommand(app),
  };
  app.footer("Run 'skarnel SUBCOMMAND --help' for the options of a subcommand.");

  if (namesUnknownSubcommand(app, argv[1]))
    return usageFault("skarnel", std::string("unknown subcommand '") + argv[1] + "'; the subcommands are " +
                                     subcommandNames(app));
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
  return usageFault("skarnel", "a subcommand is required");
}
