/*
 * Runs an import from its options to the written folder, and words the summary printed afterwards.
 * The data set is read and parsed in full before the folder is touched, so a fault in the input
 * leaves the folder as it was. ImportSummary carries the results between the steps: readInput
 * fills in the format, describe the figures and the config, writeFolder supplies the paths.
 * summaryText works from that struct alone and needs no data set.
 */
#include "tools/import/import.h"

#include <cstdio>

#include "engine/base/errors.h"
#include "tools/import/config_sample.h"
#include "tools/import/dataset.h"
#include "tools/import/guess.h"
#include "tools/import/input_text.h"
#include "tools/import/readers.h"
#include "tools/import/staged_files.h"
#include "tools/import_check.h"
#include "tools/item_names.h"

namespace skarnel::tools {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void rejectEmpty(const std::string& input, int64_t emptyLines) {
  const std::string empties = emptyLines > 0 ? " (" + std::to_string(emptyLines) + " empty lines)" : "";
  throw RunError(input + ": holds no transaction" + empties + "; nothing to import\n", 1);
}

// Keep in step with the files staged in writeFolder: a name missing here would let the import
// rename over an input of that name.
constexpr const char* kOutputNames[] = {kDataFileName, kItemsFileName, kConfigFileName, kImportCheckFileName};

// The input must outlive the import: no output may replace it.
void rejectReplacingInput(const std::string& input, const fs::path& folder) {
  for (const char* name : kOutputNames) {
    std::error_code ec;
    // Compares the files themselves, not the spelling of their paths, so a link or a relative path
    // to the same file is found too. With the error code overload, an output that does not exist
    // yet gives false instead of throwing.
    if (fs::equivalent(input, folder / name, ec))
      throw RunError(input + ": the import would replace it with its " + name + "; give another folder with -o DIR\n",
                     1);
  }
}

// --tid and --item read pairs; --header is for the formats with columns.
void checkLayoutFits(Format format, const Layout& layout, bool columnsNamed) {
  // Status 2 is for options that contradict each other; the faults of the data in this import use
  // 1. This can only strike with a given --format, since named columns without one select pairs.
  if (columnsNamed && format != Format::kPairs)
    throw RunError(std::string("--tid and --item read a table's rows as pairs; they do not go with --format ") +
                       formatName(format) + "\n",
                   2);
  // Holds for a guessed format too: --header with data that turns out to be fimi or spmf is
  // refused, not ignored.
  if (layout.header != Header::kAuto && (format == Format::kFimi || format == Format::kSpmf))
    throw RunError(std::string("--header goes with csv, pairs and onehot, not with ") + formatName(format) + "\n", 2);
}

// Reads and parses the input as a stream of lines.
Dataset readInput(const ImportOptions& options, ImportSummary& summary) {
  InputLines input(options.input);
  const bool columnsNamed = !options.layout.tid.empty() || !options.layout.item.empty();
  // A given format wins over named columns, and these win over the guess. Only the guess sets a
  // reason, and formatLine reads an empty one as "given".
  if (options.format) {
    summary.format = *options.format;
  } else if (columnsNamed) {
    summary.format = Format::kPairs;
    summary.byColumns = true;
  } else {
    const FormatGuess guess = guessFormat(options.input, input.head(kGuessBytes));
    summary.format = guess.format;
    summary.guessReason = guess.reason;
  }
  checkLayoutFits(summary.format, options.layout, columnsNamed);
  Dataset data = readDataset(summary.format, options.input, input, options.layout);
  summary.compressed = input.compressed();
  // Also keeps averageLine from dividing by zero, as no summary is made without a transaction.
  if (data.ends.empty()) rejectEmpty(options.input, data.emptySkipped);
  return data;
}

void describe(const Dataset& data, ImportSummary& summary) {
  summary.transactions = data.transactions();
  summary.distinctItems = static_cast<int64_t>(data.names.size());
  summary.itemsKept = static_cast<int64_t>(data.items.size());
  summary.longest = data.longest();
  summary.emptySkipped = data.emptySkipped;
  summary.repeatsDropped = data.repeatsDropped;
  summary.notes = data.notes;
  summary.config = configSampleFor({static_cast<int32_t>(summary.distinctItems),
                                    static_cast<int32_t>(summary.transactions), static_cast<int32_t>(summary.longest)});
}

std::vector<fs::path> writeFolder(const fs::path& folder, const Dataset& data, const ConfigSample& config,
                                  const std::function<void()>& afterStep) {
  makeFolder(folder);
  StagedFiles files(folder, afterStep);
  // The transactions go to the file part by part, so their text is never built as one string here;
  // the other files are small enough in form to be passed as finished text.
  files.stage(kDataFileName, [&data](StagedFile& file) {
    writeTransactionText(data, [&file](std::string_view part) { file.write(part); });
  });
  files.stage(kItemsFileName, itemNamesText(data.names));
  files.stage(kConfigFileName, configSampleText(config));
  // Staged after the data and the items, because it is made from the checks of those two. Nothing
  // takes its final name before commit().
  files.stage(kImportCheckFileName, importCheckText({files.checkOf(kDataFileName), files.checkOf(kItemsFileName)}));
  return files.commit();
}

std::string formatLine(const ImportSummary& s) {
  std::string line = "Read " + s.input + (s.compressed ? " (gzip)" : "") + " as " + formatName(s.format);
  // Tested before the reason, which is empty for named columns as well and would print "(given)".
  if (s.byColumns)
    line += " (rows of a table, by --tid and --item)";
  else
    line += s.guessReason.empty() ? " (given)" : " (guessed from the content: " + s.guessReason + ")";
  return line + "\n";
}

// Labels are padded to 28 characters so that the values line up; averageLine uses the same width
// and has to change with it.
std::string figure(const char* label, int64_t value, const char* unit = "") {
  char line[128];
  std::snprintf(line, sizeof line, "  %-28s%lld%s\n", label, static_cast<long long>(value), unit);
  return line;
}

std::string averageLine(const ImportSummary& s) {
  char line[128];
  std::snprintf(line, sizeof line, "  %-28s%.2f items\n", "average transaction",
                static_cast<double>(s.itemsKept) / static_cast<double>(s.transactions));
  return line;
}

std::string writtenLines(const ImportSummary& s) {
  std::string text = "Wrote";
  // Three paths read "Wrote a, b and c". The first position is tested before the last, so a single
  // path gets no "and".
  for (size_t f = 0; f < s.written.size(); ++f)
    text += (f == 0 ? " " : f + 1 == s.written.size() ? " and " : ", ") + s.written[f].string();
  const ConfigSample& c = s.config;
  // With 1000 transactions read out of 1050 this gives "the first 1000 of the 1050 transactions
  // (whole batches)"; with equal numbers it gives "all 1050 transactions".
  const std::string stream = c.noOfTransRead == c.shape.numTrans
                                 ? "all " + std::to_string(c.noOfTransRead) + " transactions"
                                 : "the first " + std::to_string(c.noOfTransRead) + " of the " +
                                       std::to_string(c.shape.numTrans) + " transactions (whole batches)";
  text += "\n  configSample.txt: K " + std::to_string(c.K) + ", sizes 1.." + std::to_string(c.expectedK) + ", " +
          stream + " as the stream in batches of R = " + std::to_string(c.R) + ", a window of " +
          std::to_string(c.noOfBatch) + " batches\n";
  return text;
}

}  // namespace

ImportSummary importDataset(const ImportOptions& options) {
  ImportSummary summary;
  summary.input = options.input;
  summary.outDir = options.outDir.empty() ? defaultOutDir(options.input) : options.outDir;
  // Runs before the input is read, so a long file is not parsed only to be refused.
  rejectReplacingInput(options.input, summary.outDir);
  const Dataset data = readInput(options, summary);
  describe(data, summary);
  summary.written = writeFolder(summary.outDir, data, summary.config, options.afterStep);
  return summary;
}

// "sets/retail.dat.gz" loses its folder, then ".gz", then ".dat", and gives "retail". One
// extension goes after ".gz": "a.b.csv" gives "a.b".
fs::path defaultOutDir(const std::string& input) {
  fs::path name = fs::path(input).filename();
  if (name.extension() == ".gz") name = name.stem();
  return name.stem();
}

std::string summaryText(const ImportSummary& s, const std::string& program) {
  std::string text = formatLine(s);
  text += figure("transactions", s.transactions);
  text += figure("distinct items", s.distinctItems);
  text += averageLine(s);
  text += figure("longest transaction", s.longest, " items");
  text += figure("empty transactions skipped", s.emptySkipped);
  text += figure("repeated items dropped", s.repeatsDropped);
  for (const std::string& note : s.notes) text += "  " + note + "\n";
  text += writtenLines(s);
  return text + "Run it: cd " + s.outDir.string() + " && " + program + "\n";
}

}  // namespace skarnel::tools
