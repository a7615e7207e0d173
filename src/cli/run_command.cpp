// `skarnel run`: the configured run, with its files given on the command line.
#include <CLI/CLI.hpp>

#include <memory>
#include <string>

#include "cli/command.h"
#include "engine/config.h"
#include "engine/output.h"
#include "engine/stream_run.h"
#include "tools/progress/progress_line.h"

namespace skarnel::cli {

namespace {

struct RunArgs {
  std::string config = kConfigFile;
  progress::Mode progress = progress::Mode::Auto;
};

int runWith(const RunArgs& args, Output& out) {
  out.write("Reading the config...\n");
  const Params params = skarnel_input(args.config);
  out.write("Testing...\n");
  progress::Line line(progress::wanted(args.progress, stderr, true) ? stderr : nullptr);
  skarnel_process(params, out, {.onBatch = progress::batchDrawer(line)});
  line.clear();
  return 0;
}

}  // namespace

Command addRunCommand(CLI::App& app) {
  auto args = std::make_shared<RunArgs>();
  CLI::App* run = app.add_subcommand("run", "Run the stream miner as configured; prints what the run without arguments prints.");
  run->add_option("-c,--config", args->config, "The configuration file (15 tokens)")
      ->capture_default_str();
  addProgressFlags(*run, args->progress, "standard error is a terminal and standard output is not");
  return {run, [args](Output& out) { return runWith(*args, out); }};
}

}  // namespace skarnel::cli
