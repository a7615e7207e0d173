// `skarnel run`: the configured run, with its files and values given on the
// command line.
#include <CLI/CLI.hpp>

#include <cstdint>
#include <memory>
#include <string>

#include "cli/command.h"
#include "engine/base/output.h"
#include "engine/config.h"
#include "engine/stream/run_driver.h"
#include "tools/folder_lock.h"
#include "tools/memory_cap.h"
#include "tools/progress/progress_line.h"
#include "tools/results/run_record.h"
#include "tools/run_inputs.h"

namespace skarnel::cli {

namespace {

// The run's request and the outputs built on it.
struct RunArgs {
  tools::RunRequest request;  // request.recordFile: the run record's file; none when empty
  bool exact = false;
  progress::Mode progress = progress::Mode::Auto;
  int32_t threads = 0;    // 0: one per core
  std::string maxMemory;  // the cap as given; "" = none
};

// Prints and writes what the run without arguments does, then the run record
// when one is asked for.
int runWith(const RunArgs& args, Output& out) {
  const std::string& json = args.request.recordFile;
  // Done before the configuration is even read, so that a run failing at any later step can't
  // leave an earlier record that looks like its own.
  if (!json.empty()) tools::clearRecordPath(json);
  out.write("Reading the config...\n");
  tools::RunInputs inputs = tools::prepareRun(args.request);
  // The lock is a local of this function, so it is held through the mining and the writing of the
  // record, until the return or an exception.
  const tools::FolderLock lock(args.request.outDir);
  out.write("Testing...\n");
  // The same flag goes to writeRunRecord below: the range is asked for before the run because the
  // comparison with the true top K is made only after it.
  inputs.options.keepReferenceRange = args.exact;
  inputs.options.threads = args.threads;
  // A null stream stands for no progress line, so the code below needs no second case for it.
  progress::Line line(progress::wanted(args.progress, stderr, true) ? stderr : nullptr);
  inputs.options.onBatch = progress::batchDrawer(line);
  // The cap wraps the hook set just above and takes its place, so both act on a batch. This has to
  // follow the assignment of the drawer, which would otherwise replace the cap. The result of
  // parseSize is dereferenced without a test because the check on --max-memory has already refused
  // texts that are not sizes.
  if (!args.maxMemory.empty())
    inputs.options.onBatch = tools::cappedBatches(std::move(inputs.options.onBatch), *tools::parseSize(args.maxMemory),
                                                  args.maxMemory, inputs.params);
  const RunResult result = skarnel_process(inputs.params, out, inputs.options);
  // Takes the progress line off the terminal before the record is written, so that a failure
  // message from there doesn't land behind it.
  line.clear();
  // Reached only when skarnel_process returned normally; a run that throws writes no record.
  if (!json.empty()) tools::writeRunRecord(json, inputs.params, result, tools::recordInputsOf(inputs), args.exact);
  return 0;
}

// The names of the tokens, for the help text.
std::string tokenList() {
  std::string names;
  for (size_t i = 0; i < kTokenNames.size(); ++i) {
    // The break comes before the names at index 5, 10 and so on: the fifth name is followed by a
    // comma and a new line, the others by a comma and a space.
    if (i > 0) names += i % 5 == 0 ? ",\n" : ", ";  // five names a line
    names += kTokenNames[i];
  }
  return names;
}

// Binds the options that describe the run's inputs and output folder. The parser stores references
// to the fields of request, which must therefore outlive the parse; addRunCommand passes the one
// inside its shared arguments.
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
                 "the transactions from standard input, once, as they come. Without a\n"
                 "configuration file (no -c, no configSample.txt here) FILE may be any\n"
                 "data set 'skarnel import' reads: it is imported for this run alone and\n"
                 "run with the configuration import writes, its names, and --set values.\n"
                 "Default: the configuration's dataFile")
      ->type_name("FILE");
  run.add_option("--format", request.format,
                 "The layout of --data without a configuration file: fimi, spmf, csv or\n"
                 "pairs, as 'skarnel import --format'. Default: guessed from the content")
      ->type_name("FORMAT")
      ->check(oneOf({"fimi", "spmf", "csv", "pairs"}));
  // Each --set takes exactly one value, so "--set R=400 --set sigma=0.05" collects two settings,
  // and a word after a setting is not swallowed as another one. The check refuses a faulty setting
  // while parsing, before any file is read.
  run.add_option("--set", request.settings,
                 "Use VALUE for the configuration's token NAME for the whole run,\n"
                 "checked as in the file; repeatable. NAME is one of\n" +
                     tokenList() +
                     ".\n"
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
  // Shared between the parser's bindings and the action, as both are used after this function
  // returns.
  auto args = std::make_shared<RunArgs>();
  CLI::App* run = app.add_subcommand("run",
                                     "Run the stream miner on a configuration file: the run without arguments,\n"
                                     "with its files and values given on the command line");
  addOptions(*run, args->request);
  run->footer(
      "Examples:\n"
      "  skarnel run                                   configSample.txt here, as without arguments\n"
      "  skarnel run -c try/mushroom/configSample.txt -o out --set R=400 --set sigma=0.05\n"
      "  gunzip -c data.txt.gz | skarnel run --data -   the transactions from standard input\n"
      "  skarnel run --json run.json --exact && skarnel report run.json");
  // The option is kept in a variable because --exact below refers to it.
  CLI::Option* json = run->add_option("--json", args->request.recordFile,
                                      "Write the run's figures and results to FILE as JSON, once the run\n"
                                      "has succeeded; an earlier record there is removed first.\n"
                                      "Default: none")
                          ->type_name("FILE");
  // The exact results go into the record and nowhere else, so the parser refuses --exact without
  // --json instead of letting the extra work be lost.
  run->add_flag("--exact", args->exact,
                "Also find the true top K of every size over the final window and\n"
                "compare both results with it, in the record (needs --json). Default: off")
      ->needs(json);
  addProgressFlags(*run, args->progress, "standard error is a terminal and standard output is not");
  // The check's upper limit of 2^31 - 1 is also the largest value the int32_t field holds.
  run->add_option("-j,--threads", args->threads,
                  "Threads that mine batches ahead of the window and help update it;\n"
                  "0 means one per core this process may use (its CPU affinity and\n"
                  "CPU quota), 1 runs everything on one thread. Any count\n"
                  "writes the same output, byte for byte. Default: 0")
      ->type_name("N")
      ->check(wholeNumber("threads", 0));
  addMaxMemoryOption(*run, args->maxMemory);
  // The failure channel is given explicitly because the default of Command is standard error,
  // while a run's messages belong to its output.
  return {run, [args](Output& out) { return runWith(*args, out); }, Failures::onStandardOutput};
}

}  // namespace skarnel::cli
