// `skarnel run`: the configured run, with its files and values given on the
// command line.
#include <CLI/CLI.hpp>

#include <memory>
#include <string>

#include "cli/command.h"
#include "engine/config.h"
#include "engine/output.h"
#include "engine/stream_run.h"
#include "tools/progress/progress_line.h"
#include "tools/run_inputs.h"

namespace skarnel::cli {

namespace {

// Prints and writes what the run without arguments does. What outputs built
// on the run take: inputs.itemNames (names by id, empty without an items
// file) and the RunResult that skarnel_process returns.
int runWith(const tools::RunRequest& request, progress::Mode mode, Output& out) {
  out.write("Reading the config...\n");
  tools::RunInputs inputs = tools::prepareRun(request);
  out.write("Testing...\n");
  progress::Line line(progress::wanted(mode, stderr, true) ? stderr : nullptr);
  inputs.options.onBatch = progress::batchDrawer(line);
  skarnel_process(inputs.params, out, inputs.options);
  line.clear();
  return 0;
}

// The names of the tokens, for the help text.
std::string tokenList() {
  std::string names;
  for (size_t i = 0; i < kTokenNames.size(); ++i) {
    if (i > 0) names += i % 5 == 0 ? ",\n" : ", ";  // five names a line
    names += kTokenNames[i];
  }
  return names;
}

void addOptions(CLI::App& run, tools::RunRequest& request) {
  run.add_option("-c,--config", request.configFile,
                 "The configuration file (15 tokens). Relative file names in it are\n"
                 "read from its folder. Default: configSample.txt")
      ->type_name("FILE");
  run.add_option("-o,--out-dir", request.outDir,
                 "Folder for debug.txt, time.txt and outFile, created when missing.\n"
                 "Default: the working directory")
      ->type_name("DIR");
  run.add_option("--data", request.data,
                 "Transaction file in place of the configuration's dataFile; '-' reads\n"
                 "the transactions from standard input, once, as they come.\n"
                 "Default: the configuration's dataFile")
      ->type_name("FILE");
  run.add_option("--set", request.settings,
                 "Use VALUE for the configuration's token NAME for the whole run,\n"
                 "checked as in the file; repeatable. NAME is one of\n" + tokenList() + ".\n"
                 "Default: the file's values")
      ->type_name("NAME=VALUE")
      ->allow_extra_args(false)
      ->check(CLI::Validator([](const std::string& text) { return tools::settingFault(text); }, "", ""));
  run.add_option("--items", request.itemsFile,
                 "Item names, one line per id: the id, a tab, the name.\n"
                 "Default: items.txt beside the configuration file when present")
      ->type_name("FILE");
  run.add_flag("--no-items", request.withoutItems,
               "Run without item names, even when items.txt is present or --items\n"
               "is given");
}

}  // namespace

Command addRunCommand(CLI::App& app) {
  auto request = std::make_shared<tools::RunRequest>();
  CLI::App* run = app.add_subcommand(
      "run",
      "Run the stream miner on a configuration file: the run without arguments,\n"
      "with its files and values given on the command line");
  addOptions(*run, *request);
  auto mode = std::make_shared<progress::Mode>(progress::Mode::Auto);
  addProgressFlags(*run, *mode, "standard error is a terminal and standard output is not");
  return {run, [request, mode](Output& out) { return runWith(*request, *mode, out); }};
}

}  // namespace skarnel::cli
