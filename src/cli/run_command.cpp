// `skarnel run`: the configured run, with its files given on the command line.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <memory>
#include <string>

#include "cli/command.h"
#include "engine/config.h"
#include "engine/stream_run.h"
#include "tools/results/run_record.h"

namespace skarnel::cli {

namespace {

struct RunArgs {
  std::string config = kConfigFile;
  std::string json;  // the run record's file; none when empty
  bool exact = false;
};

int runWith(const RunArgs& args) {
  if (!args.json.empty()) tools::clearRecordPath(args.json);
  std::fputs("Reading the config...\n", stdout);
  const Params params = skarnel_input(args.config);
  std::fputs("Testing...\n", stdout);
  const RunResult result = skarnel_process(params, stdout);
  std::fflush(stdout);
  if (!args.json.empty())
    tools::writeRunRecord(args.json, params, result, {.dataFile = params.config.dataFile}, args.exact);
  return 0;
}

}  // namespace

Command addRunCommand(CLI::App& app) {
  auto args = std::make_shared<RunArgs>();
  CLI::App* run = app.add_subcommand("run", "Run the stream miner as configured; prints what the run without arguments prints.");
  run->add_option("-c,--config", args->config, "The configuration file (15 tokens)")
      ->capture_default_str();
  CLI::Option* json = run->add_option("--json", args->json,
                                      "Write the run's figures and results to FILE as JSON, once the run has "
                                      "succeeded (default: none; an earlier record there is removed first)")
                          ->option_text("FILE");
  run->add_flag("--exact", args->exact,
                "Also find the true top K of every size over the final window and compare both results "
                "with it, in the JSON (default: off)")
      ->needs(json);
  return {run, [args] { return runWith(*args); }};
}

}  // namespace skarnel::cli
