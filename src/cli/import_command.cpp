// `skarnel import`: a data set as the field ships it, turned into a folder
// that the program runs as it stands.
#include <CLI/CLI.hpp>

#include <memory>
#include <string>
#include <vector>

#include "cli/command.h"
#include "engine/base/output.h"
#include "tools/import/import.h"

namespace skarnel::cli {

namespace {

// Turns the options of the import subcommand into one call of tools::importDataset and prints the
// summary of its result. addImportCommand binds the parser straight to the fields of a shared
// ImportArgs, so parsing fills them, and the import starts only when the returned action runs.
// importWith then translates those texts into tools::ImportOptions, leaving the choice to the
// importer where a text is empty. Bad words for --format and --header are stopped by the parser's
// checks, while a failure of the import itself leaves the action as an exception.
struct ImportArgs {
  std::string input;
  std::string format;  // empty: guessed
  std::string outDir;  // empty: named after the input
  std::string header = "auto";
  std::vector<std::string> tid;
  std::string item;
};

constexpr const char* kDescription =
    "Convert a data set (fimi, spmf, csv or pairs; gzip-compressed or not) into a folder ready to run.";

// Help text only: importWith passes none of these figures on, so a change of what the importer
// writes or accepts has to be repeated here by hand.
constexpr const char* kFooter =
    "Writes DIR/data.txt (the transactions in the program's format, items numbered 0, 1, 2, ... in\n"
    "order of first appearance), DIR/items.txt (each id, a tab, the item as written in IN) and\n"
    "DIR/configSample.txt: numItem, numTrans and maxTransSize of the data; K 10 (at most numItem),\n"
    "sizes 1..3 (at most the longest transaction), D 5, sigma 0.1, batches of R = a tenth of the\n"
    "file, the whole batches as the stream (so the final window is the reference range), a window\n"
    "of 4 batches. Then run it with 'cd DIR && skarnel'.\n"
    "DIR/import-check.txt holds the size and CRC of data.txt and items.txt: 'skarnel run' refuses\n"
    "a folder whose files are not the ones written together (an interrupted import); delete it to\n"
    "run edited files.\n"
    "\n"
    "Formats:\n"
    "  fimi   one transaction per line, items separated by blanks (any words); an empty line is an\n"
    "         empty transaction, which is skipped and counted\n"
    "  spmf   as fimi; lines starting with #, % or @ are metadata, and @ITEM=<id>=<name> names an item\n"
    "  csv    one basket per line, items separated by commas; \"quoted, items\" may hold commas and \"\"\n"
    "  pairs  one row per item: transaction, item (comma, tab or blanks between them); an optional\n"
    "         header line; the rows of a transaction need not be adjacent\n"
    "  onehot a header of item names, then one row per transaction of 1/0, true/false, t/f or yes/no:\n"
    "         the row's items are its true columns (a first column with no name is a row index)\n"
    "A table of three or more columns (an export such as Member_number,Date,itemDescription) is read\n"
    "as pairs with --tid and --item: 'skarnel import sales.csv --tid 1,2 --item 3'. Without them it\n"
    "is refused, with its header, rather than misread.\n"
    "Without --format the format is guessed from the first lines, and the summary says which and why.\n"
    "An item given twice in one transaction is kept once and counted. Bad input stops with one line\n"
    "naming the file and the line, and writes nothing.";

int importWith(const ImportArgs& args, Output& out) {
  tools::ImportOptions options;
  options.input = args.input;
  // formatNamed is called only for a given format, which the check on --format has already limited
  // to the five listed names; otherwise the field keeps its initial value and the content decides.
  if (!args.format.empty()) options.format = tools::formatNamed(args.format);
  options.outDir = args.outDir;
  // Whatever is neither yes nor no becomes kAuto, which covers both a given "auto" and the initial
  // value of the field when the option is absent.
  options.layout.header = args.header == "yes"  ? tools::Header::kYes
                          : args.header == "no" ? tools::Header::kNo
                                                : tools::Header::kAuto;
  options.layout.tid = args.tid;
  options.layout.item = args.item;
  // The import finishes before anything is written to out, so an import that throws prints no
  // summary.
  out.write(tools::summaryText(tools::importDataset(options), programCommand()));
  return 0;
}

}  // namespace

Command addImportCommand(CLI::App& app) {
  // Shared ownership, because the parser keeps references to these fields and the action reads
  // them after this function has returned.
  auto args = std::make_shared<ImportArgs>();
  CLI::App* command = app.add_subcommand("import", kDescription);
  command->add_option("IN", args->input, "The data set to read (gzip-compressed or not)")
      ->required()
      ->type_name("FILE");
  command->add_option("--format", args->format, "fimi, spmf, csv, pairs or onehot (default: guessed from the content)")
      ->type_name("FORMAT")
      ->check(oneOf({"fimi", "spmf", "csv", "pairs", "onehot"}));
  command
      ->add_option("--header", args->header,
                   "Whether line 1 names the columns (csv, pairs, onehot): yes, no or auto\n"
                   "(default: auto; csv none, onehot yes, pairs told from the rows)")
      ->type_name("yes|no|auto")
      ->check(oneOf({"yes", "no", "auto"}));
  // With the comma as delimiter, "--tid 1,2" arrives as the two entries "1" and "2". They stay
  // text because an entry may also be a header name.
  command
      ->add_option("--tid", args->tid,
                   "The column(s) naming the transaction in a table of rows: numbers\n"
                   "from 1 or header names, several (--tid 1,2) form one transaction")
      ->type_name("COLS")
      ->delimiter(',');
  command->add_option("--item", args->item, "The column of the item, with --tid (a number from 1 or a header name)")
      ->type_name("COL");
  command
      ->add_option("-o,--out-dir", args->outDir,
                   "The folder to write, created when missing; files of the same names\n"
                   "in it are replaced (default: IN's name without .gz and its extension,\n"
                   "in the working directory)")
      ->type_name("DIR");
  command->footer(kFooter);
  // The lambda copies the pointer, not the arguments: it is created before parsing and must see
  // the values parsed later.
  return {command, [args](Output& out) { return importWith(*args, out); }};
}

}  // namespace skarnel::cli
