// Reading a run record back (the JSON of `skarnel run --json`), checked
// against the form that the run writes: every key the report needs, of its
// kind and in its range. The text is read as a stream of events into a flat
// list of tokens (nesting bounded by kRecordMaxDepth), then into plain
// structures; no recursion follows the input's nesting and nothing the
// reader frees needs memory of its own.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace skarnel::tools {

// Deepest nesting of arrays and objects a record may have; a record has at
// most 7 (sizes, a size, exact, its itemsets, an itemset, its items).
inline constexpr size_t kRecordMaxDepth = 16;

struct RecordItemset {
  std::vector<int64_t> items;                                    // ids, each 0 or more
  std::optional<std::vector<std::optional<std::string>>> names;  // one per id when recorded; null: unnamed
  int64_t count = 0;
};

// One output against another list: the record's four figures.
struct RecordComparison {
  int64_t falsePositives = 0;
  int64_t falseNegatives = 0;
  std::optional<double> precision;  // null in the record: an empty list
  std::optional<double> recall;
};

struct RecordExact {
  std::optional<int64_t> kthCount;  // null: no itemset of the size occurs
  std::vector<RecordItemset> itemsets;
  RecordComparison stream;     // the stream output against the true top K
  RecordComparison reference;  // reference_vs_exact
};

struct RecordSize {
  int64_t size = 0;
  int64_t n0 = 0;
  int64_t entriesStored = 0;
  std::vector<RecordItemset> stream;
  std::vector<RecordItemset> reference;
  RecordComparison figures;  // the stream output against the reference output
  std::optional<RecordExact> exact;
};

struct RecordTimes {
  double user = 0;
  double system = 0;
  double wall = 0;
};

// A parameter as the run used it.
struct RecordParameter {
  std::string name;
  std::string value;  // as JSON writes it; a string without its quotes
  bool isNumber = false;
};

struct RunRecordData {
  std::vector<RecordParameter> parameters;  // all, in the record's order (numbers and strings)
  // The parameters the report shows.
  int64_t N = 0, D = 0, expectedK = 0, R = 0, noOfBatch = 0;
  double sigma = 0;
  std::string dataFile;                  // data.file
  std::optional<std::string> itemsFile;  // data.items_file
  int64_t streamTransactions = 0, batches = 0;
  RecordTimes stream;
  int64_t referenceFirst = 0, referenceCount = 0;  // first + count fits in 64 bits
  RecordTimes reference;
  int64_t peakMemoryBytes = 0;
  std::vector<RecordSize> sizes;  // sizes 1, 2, ... in order
  bool exact = false;             // every size has its exact figures
};

// Reads the record in the file `path`. Throws RunError (status 1) with one
// line naming `path` and the fault: the file cannot be read, is not JSON
// (a number out of range, nesting past kRecordMaxDepth included), or is not
// a record as the run writes it (the key's path and what was expected).
RunRecordData readRunRecord(const std::string& path);

// The same from the record's text; `source` names it in messages.
RunRecordData parseRunRecord(const std::string& text, const std::string& source);

}  // namespace skarnel::tools
