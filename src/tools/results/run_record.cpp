/*
 * Builds the JSON record of a finished run, lays it out as readable text and writes it to disk.
 * clearRecordPath belongs before the run and removes an earlier record. After the run,
 * finishedRunRecord adds the exact top K, if asked for, and the peak memory, and runRecord
 * assembles the document from one helper per section, calling sizePart for each size. Keys reach
 * the file in the order the braces list them, since the JSON type keeps insertion order.
 */
#include "tools/results/run_record.h"

#include "engine/base/process_usage.h"

#include <nlohmann/json.hpp>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/base/errors.h"
#include "tools/atomic_file.h"

namespace skarnel::tools {

namespace {

using Json = nlohmann::ordered_json;

// getrusage gives the peak resident size in KiB.

// Values whose compact text is at most this long stand on one line of the file.
constexpr size_t kOneLineWidth = 100;

// Invalid UTF-8 is replaced instead of raising an exception, so a file or item name with stray
// bytes cannot stop the record from being written.
std::string compact(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

// Indented JSON text in which every value that fits stands on one line.
void layOut(const Json& value, size_t indent, std::string& text) {
  // The width test covers the value's own text, without its indent or key. A scalar goes out whole
  // however long it is.
  std::string line = compact(value);
  if (line.size() <= kOneLineWidth || !value.is_structured() || value.empty()) {
    text += line;
    return;
  }
  text += value.is_object() ? "{\n" : "[\n";
  // Counts down to zero at the last element, which must not be followed by a comma.
  size_t left = value.size();
  for (auto it = value.begin(); it != value.end(); ++it) {
    text.append(indent + 2, ' ');
    if (value.is_object()) text += compact(it.key()) + ": ";
    layOut(*it, indent + 2, text);
    text += --left > 0 ? ",\n" : "\n";
  }
  text.append(indent, ' ');
  text += value.is_object() ? "}" : "]";
}

// The shortest decimal that reads back as `value` in single precision.
double shortest(float value) {
  char text[32];
  // to_chars writes no terminator, so one byte is held back for the zero that strtod needs. 0.01f
  // becomes the text 0.01 and then the double 0.01; a plain cast would put 0.009999999776482582 in
  // the record.
  const auto end = std::to_chars(text, text + sizeof text - 1, value).ptr;
  *end = '\0';
  return std::strtod(text, nullptr);
}

// A CPU time as the run printed it ("%f").
double printed(float seconds) {
  char text[64];
  // Rounds by way of the printed text: 0.1f widens to about 0.1000000015, prints as 0.100000 and
  // is recorded as 0.1.
  std::snprintf(text, sizeof text, "%f", static_cast<double>(seconds));
  return std::strtod(text, nullptr);
}

// (size - missing) / size; null for an empty list.
Json share(int64_t size, int64_t missing) {
  // Keeps 0/0 out of the record. With 8 listed and 2 missing, the share is 6/8 = 0.75.
  if (size == 0) return nullptr;
  return static_cast<double>(size - missing) / static_cast<double>(size);
}

Json parameters(const Params& p) {
  const MinerConfig& c = p.config;
  return {{"N", c.N},
          {"expectedK", c.expectedK},
          {"minSupport", shortest(c.minSupport)},
          {"numItem", c.numItem},
          {"numTrans", c.numTrans},
          {"decreaseRate", shortest(c.decreaseRate)},
          {"dataFile", c.dataFile},
          {"treeFile", c.treeFile},
          {"outFile", c.outFile},
          {"D", p.D},
          {"maxTransSize", p.maxTransSize},
          {"noOfTransRead", p.noOfTransRead},
          {"sigma", shortest(static_cast<float>(p.sigma))},
          {"R", p.R},
          {"noOfBatch", p.noOfBatch}};
}

Json streamPart(const RunResult& r) {
  const double wall = r.streamWallSeconds;
  return {{"transactions", r.streamTransactions},
          {"batches", r.batches},
          {"threads", r.threads},
          {"cpu_user_s", printed(r.streamCpu.user)},
          {"cpu_system_s", printed(r.streamCpu.system)},
          {"wall_s", wall},
          {"transactions_per_s", wall > 0 ? Json(static_cast<double>(r.streamTransactions) / wall) : Json()}};
}

Json referencePart(const RunResult& r) {
  return {{"first", r.referenceFirst},
          {"count", r.referenceCount},
          {"cpu_user_s", printed(r.referenceCpu.user)},
          {"cpu_system_s", printed(r.referenceCpu.system)},
          {"wall_s", r.referenceWallSeconds}};
}

}  // namespace

Json itemsetsJson(const EntryArray& entries, const ItemNames* names) {
  Json list = Json::array();
  for (const ItemsetEntry& e : entries) {
    const std::vector<int32_t> ids(e.items.begin(), e.items.begin() + e.size);
    Json one = {{"items", ids}};
    if (names != nullptr) {
      Json named = Json::array();
      // An id past the end of the names gets null, which keeps this array parallel to items: with
      // five names, ids 1 and 9 give a name and a null.
      for (int32_t id : ids) named.push_back(id < static_cast<int64_t>(names->size()) ? Json((*names)[id]) : Json());
      one["names"] = std::move(named);
    }
    one["count"] = e.count;
    list.push_back(std::move(one));
  }
  return list;
}

namespace {

// False positives and negatives of `list` against the top K, with precision and recall.
Json againstExact(const EntryArray& list, const ExactSize& exact) {
  const ExactComparison c = compareWithExact(list, exact);
  return {{"false_positives", c.falsePositives},
          {"false_negatives", c.falseNegatives},
          {"precision", share(static_cast<int64_t>(list.size()), c.falsePositives)},
          {"recall", share(static_cast<int64_t>(exact.itemsets.size()), c.falseNegatives)}};
}

Json exactPart(const SizeResult& s, const ExactSize& exact, const ItemNames* names) {
  Json part = {{"kth_count", exact.kthCount > 0 ? Json(exact.kthCount) : Json()},
               {"itemsets", itemsetsJson(exact.itemsets, names)}};
  // The stream's four figures merge straight into this object. The reference's use the same keys
  // and would overwrite them, so they go into an object of their own.
  part.update(againstExact(s.stream, exact));
  part["reference_vs_exact"] = againstExact(s.reference, exact);
  return part;
}

Json sizePart(const SizeResult& s, const RecordInputs& in) {
  const SizeReport& r = s.report;
  Json part = {{"size", s.size},
               {"n0", r.n0},
               {"entries_stored", r.entriesStored},
               {"stream", itemsetsJson(s.stream, in.names)},
               {"reference", itemsetsJson(s.reference, in.names)},
               {"false_positives", r.falsePositives},
               {"false_negatives", r.falseNegatives},
               {"precision", share(r.streamOutput, r.falsePositives)},
               {"recall", share(r.bomoOutput, r.falseNegatives)}};
  // Sizes start at 1 and the vector at 0, so size 3 reads element 2.
  if (in.exact != nullptr) part["exact"] = exactPart(s, (*in.exact)[static_cast<size_t>(s.size - 1)], in.names);
  return part;
}

// True when `text` is a JSON object with the keys every run record has.
bool isRunRecord(const std::string& text) {
  // With exceptions off, text that is not JSON parses to a discarded value, which is not an
  // object, so the answer is false.
  const Json record = Json::parse(text, nullptr, false);
  return record.is_object() && record.contains("parameters") && record.contains("sizes");
}

// A file that cannot be opened gives empty text, which isRunRecord turns down, so clearRecordPath
// refuses the path rather than removing the file.
std::string fileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

RecordInputs recordInputsOf(const RunInputs& inputs) {
  RecordInputs in;
  in.dataFile = inputs.options.data != nullptr ? kStandardInput : inputs.params.config.dataFile;
  // An import's source takes precedence over either name chosen above, and an import also leaves
  // the items file unset.
  if (!inputs.importedFrom.empty()) in.dataFile = inputs.importedFrom;
  if (!inputs.itemsFile.empty() && !inputs.imported) in.itemsFile = inputs.itemsFile;
  // Points into inputs, which must therefore outlive the returned value.
  if (!inputs.itemNames.empty()) in.names = &inputs.itemNames;
  return in;
}

Json runRecord(const Params& params, const RunResult& result, const RecordInputs& in) {
  Json sizes = Json::array();
  for (const SizeResult& s : result.sizes) sizes.push_back(sizePart(s, in));
  return {{"parameters", parameters(params)},
          {"data", {{"file", in.dataFile}, {"items_file", in.itemsFile ? Json(*in.itemsFile) : Json()}}},
          {"stream", streamPart(result)},
          {"reference", referencePart(result)},
          {"peak_memory_bytes", in.peakMemoryBytes},
          {"sizes", std::move(sizes)}};
}

std::vector<ExactSize> exactOfReferenceRange(const Params& params, const RunResult& result) {
  return exactTopK(result.referenceRange, params.topK, params.config.expectedK);
}

void clearRecordPath(const std::string& path) {
  namespace fs = std::filesystem;
  std::error_code error;
  // symlink_status does not follow links, so a link, even one to a run record, is no regular file
  // and is refused below.
  const fs::file_status status = fs::symlink_status(path, error);
  if (!fs::exists(status)) return;
  if (!fs::is_regular_file(status) || !isRunRecord(fileText(path)))
    throw RunError(path + ": exists and is not a run record; choose another name for --json\n", 1);
  if (!fs::remove(path, error))
    throw RunError(path + ": cannot remove the earlier record: " + error.message() + "\n", 1);
}

void writeRecord(const std::string& path, const Json& record) {
  std::string text;
  layOut(record, 0, text);
  writeFileAtomically(path, text + "\n");
}

Json finishedRunRecord(const Params& params, const RunResult& result, RecordInputs in, bool exact) {
  // Declared at this level because in.exact points to it until runRecord returns. in is a copy, so
  // the caller's own never holds that pointer.
  std::vector<ExactSize> exactSizes;
  if (exact) {
    exactSizes = exactOfReferenceRange(params, result);
    in.exact = &exactSizes;
  }
  // Read after the exact top K is computed, so the peak covers that work too.
  in.peakMemoryBytes = peakMemoryBytes();
  return runRecord(params, result, in);
}

void writeRunRecord(const std::string& path, const Params& params, const RunResult& result, RecordInputs in,
                    bool exact) {
  writeRecord(path, finishedRunRecord(params, result, in, exact));
}

}  // namespace skarnel::tools
