// `skarnel stream`: transactions from a source that need not end, the
// current top K of every size as one JSON line after every batch.
#include <CLI/CLI.hpp>

#include <cstdint>
#include <memory>
#include <new>
#include <string>

#include "cli/command.h"
#include "engine/base/errors.h"
#include "engine/base/output.h"
#include "tools/stream/stream_params.h"
#include "tools/stream/stream_session.h"

namespace skarnel::cli {

namespace {

// CLI11 writes the parsed values straight into these members, since the options hold references to
// them. The object must therefore stay at one address until the command has run.
struct StreamArgs {
  tools::StreamRequest request;
  // Kept as the word the user typed, because the option's check compares words. streamWith turns
  // it into the request's own format value just before the run.
  std::string format = "own";
};

constexpr const char* kDescription =
    "Mine a transaction stream that need not end (standard input, a file, a named pipe, a file\n"
    "still being written) and write the current top K of every size as one JSON line after\n"
    "every batch";

// Scripts parse the lines described here, so a changed key or end line in the snapshots has to be
// changed in this text too. As a worked case of b x R, with R=800 the third batch reports 2400
// transactions.
constexpr const char* kFooter =
    "Output (standard output, or appended to --snapshots FILE; one JSON object per line, each\n"
    "written at once):\n"
    "  after every N-th batch applied to the window:\n"
    "    {\"batch\": b, \"transactions\": b x R, \"window\": {\"first\": f, \"count\": c},\n"
    "     \"transactions_per_s\": x, \"peak_memory_bytes\": m, \"sizes\": [{\"size\": s, \"n0\": ..,\n"
    "     \"entries_stored\": .., \"top\": [{\"items\": [ids], \"names\": [..], \"count\": c}, ...]}]}\n"
    "  \"top\" lists the stream result of that size as `skarnel run` prints it after the same\n"
    "  batches (\"names\" when they are known); counts are over the window.\n"
    "  at the end of the input, or on SIGINT or SIGTERM, the last line:\n"
    "    {\"end\": \"input\" | \"signal\", \"batches\": b, \"transactions\": t, \"dropped\": d}\n"
    "  with t every transaction read and d those of the unfinished batch, which is dropped.\n"
    "Nothing else goes to standard output. A fault (bad data, a closed reader, a full disk) ends\n"
    "the stream with one line on standard error and status 1, after the lines already written.\n"
    "\n"
    "Limits: a transaction holds at most 100000 items; a line of fimi, spmf or csv at most\n"
    "1048576 bytes. Memory stays that of the window whatever the stream's length.\n"
    "\n"
    "Examples:\n"
    "  skarnel stream < examples/mushroom.txt --set numItem=119 --set R=800\n"
    "  producer | skarnel stream --format csv | jq -c '.sizes[0].top[:3]'\n"
    "  skarnel stream -c run/configSample.txt --data live.txt --follow --snapshots top.ndjson\n"
    "  mkfifo feed; skarnel stream --data feed --format fimi --every 10 --log batches.txt";

// Runs the stream and hands back its exit status. Failures leave as RunError on standard error,
// whatever channel they were thrown with.
int streamWith(StreamArgs& args) {
  // The result is dereferenced without a test, which relies on the check of --format having let
  // through only the four listed words. A word added to that list must also be known to
  // streamFormatNamed, and so must the default "own", which applies when the option is absent.
  args.request.format = *tools::streamFormatNamed(args.format);
  try {
    return tools::runStream(args.request);
  } catch (const RunError& e) {  // standard output carries the snapshots only
    // A RunError goes to standard output unless told otherwise, and there its text would land
    // among the JSON lines and break a reader such as jq. Message and status are kept, only the
    // channel changes.
    throw RunError(e.message(), e.status(), Channel::standardError);
  } catch (const std::bad_alloc&) {
    // bad_alloc is not a RunError, so the handler above does not catch it. It is given the same
    // form here to reach standard error with status 1.
    throw RunError(kOutOfMemory, 1, Channel::standardError);
  }
}

// Binding through the local reference r is sound: it names args.request itself, so what the
// options keep is the member and not something that ends with this function.
void addSourceOptions(CLI::App& command, StreamArgs& args) {
  tools::StreamRequest& r = args.request;
  command
      .add_option("--data", r.data,
                  "The source: a file, a named pipe, or '-' for standard input.\n"
                  "Read as it comes. Default: -")
      ->type_name("FILE");
  command.add_flag("--follow", r.follow,
                   "At the end of the file wait for more, as 'tail -f' does; the\n"
                   "stream then ends on SIGINT or SIGTERM only. Default: off");
  // Bound to args.format and not to the request, unlike the other options here.
  command
      .add_option("--format", args.format,
                  "own: a length, then that many ids in 0..numItem-1 (the program's\n"
                  "format); fimi, spmf, csv: items as words, given ids 0, 1, 2, ... as\n"
                  "they first appear, at most numItem of them; an item twice in a\n"
                  "transaction counts once, a line with no item is skipped. Default: own")
      ->type_name("FORMAT")
      ->check(oneOf({"own", "fimi", "spmf", "csv"}));
  command
      .add_option("--items", r.itemsFile,
                  "Names of the own format's ids, one line per id: the id, a tab,\n"
                  "the name (items.txt as import writes it). Default: none")
      ->type_name("FILE");
}

void addParameterOptions(CLI::App& command, StreamArgs& args) {
  tools::StreamRequest& r = args.request;
  command
      .add_option("-c,--config", r.configFile,
                  "Take K, expectedK, numItem, D, sigma, R and noOfBatch from this\n"
                  "configuration file. Default: none, and K 10, expectedK 3, numItem\n"
                  "1000000, D 5, sigma 0.1, R 1000, noOfBatch 4")
      ->type_name("FILE");
  // CLI11 lets a vector option take several words in a row. With extra arguments off, each --set
  // takes exactly one, and repeating the option appends to r.settings in the order given. The
  // validator sees one NAME=VALUE at a time, and CLI11 treats a non-empty result as the error to
  // report.
  command
      .add_option("--set", r.settings,
                  "Use VALUE for NAME: K (or N), expectedK, numItem, D, sigma, R,\n"
                  "noOfBatch, or maxTransSize (the longest transaction the error bound\n"
                  "assumes; default: the longest of the first batch); repeatable, the\n"
                  "last of a name wins. Default: the values above")
      ->type_name("NAME=VALUE")
      ->allow_extra_args(false)
      ->check(CLI::Validator([](const std::string& text) { return tools::streamSettingFault(text); }, "", ""));
  // The lower bound is 0 here because 0 has a meaning of its own, one thread per core.
  command
      .add_option("-j,--threads", r.threads,
                  "Threads that mine batches ahead and help update the window; 0 means\n"
                  "one per core. Any count writes the same snapshots. Default: 0")
      ->type_name("N")
      ->check(wholeNumber("threads", 0));
  addMaxMemoryOption(command, r.maxMemory);
}

void addOutputOptions(CLI::App& command, StreamArgs& args) {
  tools::StreamRequest& r = args.request;
  // The lower bound is 1, as a count of 0 batches would name no batch to write after. With 10,
  // lines follow batches 10, 20, 30 and so on.
  command.add_option("--every", r.every, "A snapshot after every N-th applied batch. Default: 1")
      ->type_name("N")
      ->check(wholeNumber("batches", 1));
  // This file is appended to while that of --log is emptied, so repeating the same command keeps
  // the earlier snapshots but replaces the earlier log.
  command
      .add_option("--snapshots", r.snapshots,
                  "Append the lines to FILE (created when missing) instead of\n"
                  "standard output. Default: standard output")
      ->type_name("FILE");
  command
      .add_option("--log", r.logFile,
                  "Write the per-batch lines of the miner (what 'skarnel run' prints\n"
                  "for each batch) to FILE, emptied first. Default: none")
      ->type_name("FILE");
}

}  // namespace

// Only declares the command; parsing and running come after this function has returned.
Command addStreamCommand(CLI::App& app) {
  // Shared ownership keeps the arguments alive past this function: the returned action holds a
  // copy of the pointer, and the options refer into the same object.
  auto args = std::make_shared<StreamArgs>();
  CLI::App* command = app.add_subcommand("stream", kDescription);
  addSourceOptions(*command, *args);
  addParameterOptions(*command, *args);
  addOutputOptions(*command, *args);
  command->footer(kFooter);
  // The Output parameter is left unnamed because the action does not use it; the stream gets
  // everything it needs from the request.
  return {command, [args](Output&) { return streamWith(*args); }};
}

}  // namespace skarnel::cli
