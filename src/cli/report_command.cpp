// `skarnel report FILE.json`: a run record as a table for a person, or as CSV.
#include <CLI/CLI.hpp>

#include <map>
#include <memory>
#include <string>

#include "cli/command.h"
#include "engine/base/errors.h"
#include "engine/base/output.h"
#include "tools/results/run_report.h"

namespace skarnel::cli {

namespace {

// Shows a run record by handing its file name and the parsed options to tools::runReport and
// writing the text that comes back. addReportCommand binds the parser to a shared ReportArgs,
// which the returned action reads after parsing. This map is the one list of source names: the
// check on --source tests against it and reportWith looks the value up in it, so a new source
// needs an entry here as well as new help and error texts.
const std::map<std::string, tools::ItemsetSource> kSources = {{"stream", tools::ItemsetSource::stream},
                                                              {"reference", tools::ItemsetSource::reference},
                                                              {"exact", tools::ItemsetSource::exact}};

struct ReportArgs {
  std::string record;
  tools::ReportOptions options;
  std::string source;  // "" or a key of kSources
};

int reportWith(const ReportArgs& args, Output& out) {
  // --source alone would have no itemset rows to pick from, so it is refused before the record is
  // read, with status 2 as for other misused options.
  if (!args.source.empty() && !args.options.itemsets)
    throw RunError("--source picks the itemsets' rows: give it with --itemsets\n", 2);
  // The arguments are const here, so the source is set on a copy.
  tools::ReportOptions options = args.options;
  // at() can't throw for a parsed value, since the check on --source lets only keys of the map
  // through. Without --source the options keep their own initial source.
  if (!args.source.empty()) options.source = kSources.at(args.source);
  out.write(tools::runReport(args.record, options));
  return 0;
}

}  // namespace

Command addReportCommand(CLI::App& app) {
  auto args = std::make_shared<ReportArgs>();
  CLI::App* report =
      app.add_subcommand("report",
                         "Show a run record (written by 'skarnel run --json FILE') as a table per size and the top\n"
                         "itemsets, or one row per itemset with its names (--itemsets); as CSV with --csv.");
  report->add_option("FILE.json", args->record, "The run record")->required()->type_name("FILE");
  report->add_flag("--csv", args->options.csv,
                   "Print only the per-size rows (or, with --itemsets, the itemsets) as CSV\n"
                   "with a header (default: the table)");
  // The lower bound of 0 is deliberate, as 0 is a valid request for no itemsets.
  report
      ->add_option("--top", args->options.top,
                   "Itemsets shown per size (and per source with --itemsets), most frequent\n"
                   "first; 0 shows none. Default: 5 in the table, all with --itemsets")
      ->check(wholeNumber("itemsets", 0))
      ->option_text("N");
  report->add_flag("--itemsets", args->options.itemsets,
                   "One row per itemset: source, size, rank, count, support (count over the\n"
                   "final window's transactions), items (ids) and names (a JSON array of\n"
                   "strings). With --csv, as CSV with a header");
  report
      ->add_option("--source", args->source,
                   "With --itemsets: only the stream output, the reference output or the\n"
                   "true top K (a record made with --exact). Default: every one recorded")
      ->check(CLI::Validator(
          [](const std::string& name) {
            // The empty string means accepted; the other branch is the text of the parse error.
            return kSources.contains(name) ? "" : "expected stream, reference or exact, got '" + name + "'";
          },
          "", ""))
      ->option_text("stream|reference|exact");
  // Sharing args keeps the fields the parser writes to alive until the action has run.
  return {report, [args](Output& out) { return reportWith(*args, out); }};
}

}  // namespace skarnel::cli
