// The --progress and --no-progress flags that the subcommands share.
#include <CLI/CLI.hpp>

#include "cli/command.h"
#include "tools/progress/progress_line.h"

namespace skarnel::cli {

// Adds two flags whose callbacks overwrite the caller's mode during parsing; with neither given,
// mode keeps its initial value.
void addProgressFlags(CLI::App& command, progress::Mode& mode, const std::string& whenByDefault) {
  CLI::Option* on = command.add_flag_callback(
      "--progress", [&mode] { mode = progress::Mode::On; },
      "Draw the progress line on standard error even when it is not a terminal.\n"
      "Default: drawn when " +
          whenByDefault);
  CLI::Option* off = command.add_flag_callback(
      "--no-progress", [&mode] { mode = progress::Mode::Off; }, "Never draw the progress line (not with --progress)");
  // Giving both is a parse error, so the order of the callbacks can't decide the mode.
  on->excludes(off);
}

}  // namespace skarnel::cli
