// A subcommand of the command line: it declares its options on the parser
// and, when chosen, is run after parsing and returns the exit status.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace CLI {
class App;
class Validator;
}  // namespace CLI

namespace skarnel {
class Output;
}

namespace skarnel::progress {
enum class Mode;
}

namespace skarnel::cli {

// Runs a parsed subcommand, printing through `out` (standard output, which
// main flushes and closes, checked); throws RunError (or bad_alloc) to fail.
using Action = std::function<int(Output& out)>;

// Where a subcommand's failures are printed.
enum class Failures {
  onStandardOutput,  // the configured run's: its messages are part of its output
  onStandardError,   // every other subcommand's: where people and scripts look
};

// A subcommand as added to the parser, with what it does when given.
struct Command {
  CLI::App* parser = nullptr;  // owned by the parent parser
  Action action;
  Failures failures = Failures::onStandardError;
};

// Each subcommand module adds its subcommand to `app`.
Command addRunCommand(CLI::App& app);
Command addImportCommand(CLI::App& app);
Command addReportCommand(CLI::App& app);
Command addSweepCommand(CLI::App& app);
Command addStreamCommand(CLI::App& app);

// Adds --progress and --no-progress to `command`, setting `mode`, which must
// outlive the parse; `whenByDefault` completes "drawn when ..." in the help.
void addProgressFlags(CLI::App& command, progress::Mode& mode, const std::string& whenByDefault);

// The command that runs this program from the shell that started it:
// "skarnel" when that name on the PATH is this program, otherwise its
// absolute path (quoted for the shell when it needs it).
std::string programCommand();

// Adds --max-memory SIZE to `command`, the text kept in `size` (which must
// outlive the parse), checked as tools::parseSize takes it.
void addMaxMemoryOption(CLI::App& command, std::string& size);

// A check that the value is a whole number from `least` to 2^31 - 1; a fault
// reads "a whole number of <unit>, <least> or more; got '<text>'".
CLI::Validator wholeNumber(const std::string& unit, int64_t least);
// A check that the value is one of `names`; a fault reads "a, b or c; got '<text>'".
CLI::Validator oneOf(const std::vector<std::string>& names);
// Gives `app` (and the subcommands added after) a help layout that shows each
// option's names and the name of its value, without the parser's notation of
// checks and relations between options.
void usePlainHelp(CLI::App& app);

}  // namespace skarnel::cli
