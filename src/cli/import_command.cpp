// `skarnel import`: a data set as the field ships it, turned into a folder
// that the program runs as it stands.
#include <CLI/CLI.hpp>

#include <memory>
#include <string>

#include "cli/command.h"
#include "engine/base/output.h"
#include "tools/import/import.h"

namespace skarnel::cli {

namespace {

struct ImportArgs {
  std::string input;
  std::string format;  // empty: guessed
  std::string outDir;  // empty: named after the input
};

constexpr const char* kDescription =
    "Convert a data set (fimi, spmf, csv or pairs; gzip-compressed or not) into a folder ready to run.";

constexpr const char* kFooter =
    "Writes DIR/data.txt (the transactions in the program's format, items numbered 0, 1, 2, ... in\n"
    "order of first appearance), DIR/items.txt (each id, a tab, the item as written in IN) and\n"
    "DIR/configSample.txt: numItem, numTrans and maxTransSize of the data; K 10 (at most numItem),\n"
    "sizes 1..3 (at most the longest transaction), D 5, sigma 0.1, the whole file as the stream in\n"
    "batches of R = a tenth of it, a window of 4 batches. Then run it with 'cd DIR && skarnel'.\n"
    "\n"
    "Formats:\n"
    "  fimi   one transaction per line, items separated by blanks (any words); an empty line is an\n"
    "         empty transaction, which is skipped and counted\n"
    "  spmf   as fimi; lines starting with #, % or @ are metadata, and @ITEM=<id>=<name> names an item\n"
    "  csv    one basket per line, items separated by commas; \"quoted, items\" may hold commas and \"\"\n"
    "  pairs  one row per item: transaction, item (comma, tab or blanks between them); an optional\n"
    "         header line; the rows of a transaction need not be adjacent\n"
    "Without --format the format is guessed from the first lines, and the summary says which and why.\n"
    "An item given twice in one transaction is kept once and counted. Bad input stops with one line\n"
    "naming the file and the line, and writes nothing.";

int importWith(const ImportArgs& args, Output& out) {
  tools::ImportOptions options;
  options.input = args.input;
  if (!args.format.empty()) options.format = tools::formatNamed(args.format);
  options.outDir = args.outDir;
  out.write(tools::summaryText(tools::importDataset(options), programCommand()));
  return 0;
}

}  // namespace

Command addImportCommand(CLI::App& app) {
  auto args = std::make_shared<ImportArgs>();
  CLI::App* command = app.add_subcommand("import", kDescription);
  command->add_option("IN", args->input, "The data set to read (gzip-compressed or not)")
      ->required()
      ->type_name("FILE");
  command->add_option("--format", args->format, "fimi, spmf, csv or pairs (default: guessed from the content)")
      ->type_name("FORMAT")
      ->check(oneOf({"fimi", "spmf", "csv", "pairs"}));
  command
      ->add_option("-o,--out-dir", args->outDir,
                   "The folder to write, created when missing; files of the same names\n"
                   "in it are replaced (default: IN's name without .gz and its extension,\n"
                   "in the working directory)")
      ->type_name("DIR");
  command->footer(kFooter);
  return {command, [args](Output& out) { return importWith(*args, out); }};
}

}  // namespace skarnel::cli
