// `skarnel run`: the configured run, with its files given on the command line.
#include <CLI/CLI.hpp>

#include <cstdint>
#include <memory>
#include <string>

#include "cli/command.h"
#include "engine/config.h"
#include "engine/output.h"
#include "engine/stream_run.h"

namespace skarnel::cli {

namespace {

struct RunArgs {
  std::string config = kConfigFile;
  int32_t threads = 0;  // 0: one per core
};

int runWith(const RunArgs& args, Output& out) {
  out.write("Reading the config...\n");
  const Params params = skarnel_input(args.config);
  out.write("Testing...\n");
  RunOptions options;
  options.threads = args.threads;
  skarnel_process(params, out, options);
  return 0;
}

}  // namespace

Command addRunCommand(CLI::App& app) {
  auto args = std::make_shared<RunArgs>();
  CLI::App* run = app.add_subcommand("run", "Run the stream miner as configured; prints what the run without arguments prints.");
  run->add_option("-c,--config", args->config, "The configuration file (15 tokens)")
      ->capture_default_str();
  run->add_option("-j,--threads", args->threads,
                  "Threads that mine batches ahead of the window; 0 means one per core. Any count "
                  "writes the same output, byte for byte")
      ->default_str("0 (one per core)")
      ->check(CLI::NonNegativeNumber);
  return {run, [args](Output& out) { return runWith(*args, out); }};
}

}  // namespace skarnel::cli
