// `skarnel report FILE.json`: a run record as a table for a person, or as CSV.
#include <CLI/CLI.hpp>

#include <memory>
#include <string>

#include "cli/command.h"
#include "engine/base/output.h"
#include "tools/results/run_report.h"

namespace skarnel::cli {

namespace {

struct ReportArgs {
  std::string record;
  tools::ReportOptions options;
};

int reportWith(const ReportArgs& args, Output& out) {
  out.write(tools::runReport(args.record, args.options));
  return 0;
}

}  // namespace

Command addReportCommand(CLI::App& app) {
  auto args = std::make_shared<ReportArgs>();
  CLI::App* report = app.add_subcommand(
      "report", "Show a run record (written by 'skarnel run --json FILE') as a table per size and the top itemsets.");
  report->add_option("FILE.json", args->record, "The run record")->required()->type_name("FILE");
  report->add_flag("--csv", args->options.csv,
                   "Print only the per-size rows as CSV with a header (default: the table)");
  report
      ->add_option("--top", args->options.top,
                   "Itemsets of the stream output shown per size, most frequent first;\n"
                   "0 shows none. Default: 5")
      ->check(wholeNumber("itemsets", 0))
      ->option_text("N");
  return {report, [args](Output& out) { return reportWith(*args, out); }};
}

}  // namespace skarnel::cli
