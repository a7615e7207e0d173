// Import: a data set as the field ships it (fimi, spmf, csv, pairs; gzip or
// not) turned into a folder the program runs as it stands: data.txt in the
// program's transaction format, items.txt with the item behind every id, and
// a configSample.txt for that data.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tools/import/config_sample.h"
#include "tools/import/format.h"

namespace skarnel::tools {

struct ImportOptions {
  std::string input;                // the data set; gzip data is told by its content
  std::optional<Format> format;     // absent: guessed from the content (pairs when layout names columns)
  Layout layout;                    // --header, --tid, --item
  std::filesystem::path outDir;     // empty: defaultOutDir(input)
  std::function<void()> afterStep;  // called after each file written and each rename (tests stop there)
};

struct ImportSummary {
  std::string input;
  Format format = Format::kFimi;
  std::string guessReason;  // empty when the format was given
  bool byColumns = false;   // pairs because --tid and --item were given
  bool compressed = false;
  int64_t transactions = 0;
  int64_t distinctItems = 0;
  int64_t itemsKept = 0;  // over all transactions, repeats not counted
  int64_t longest = 0;
  int64_t emptySkipped = 0;
  int64_t repeatsDropped = 0;
  ConfigSample config;             // what configSample.txt was given
  std::vector<std::string> notes;  // from the format reader, one line each
  std::filesystem::path outDir;
  std::vector<std::filesystem::path> written;  // data.txt, items.txt, configSample.txt, import-check.txt
};

// Reads `options.input`, then writes data.txt, items.txt, configSample.txt
// and import-check.txt (the check of the first two, see import_check.h) into
// the output folder (created when missing), each under a temporary name
// first; at the end they are renamed over files of those names, the check
// first, so that after any interruption the folder holds the old import
// whole, the new one whole, or files that a run refuses. Ids are dense, in order of first appearance, so the same input
// always gives the same files. Throws RunError (status 1) with one line
// naming the file (and the line, for bad input) when the input cannot be
// read, is malformed, holds no transaction, or is the program's own format
// (when guessing); when it is one of the files the import would write; or
// when a file cannot be written. Nothing is left in the
// folder and nothing there is replaced when it throws before the renames.
ImportSummary importDataset(const ImportOptions& options);

// The folder an import of `input` goes to without -o: the file's name
// without ".gz" and without its extension, in the working directory.
std::filesystem::path defaultOutDir(const std::string& input);

// The summary printed after an import, every line ending with "\n".
// `program` is the command that runs skarnel, as the user's shell reaches it.
std::string summaryText(const ImportSummary& summary, const std::string& program = "skarnel");

}  // namespace skarnel::tools
