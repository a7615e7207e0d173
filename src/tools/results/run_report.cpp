/*
 * Turns a run record, already read and checked into plain structures, into the text of a report.
 * report picks one of four forms: figures per size as tables or as CSV, or one row per itemset as
 * a table or as CSV. Both itemset forms lay out the same rows from itemsetRows, which does the
 * ranking and cutting. Code that runs under record.exact dereferences a size's exact figures
 * without a test, relying on the reader to set that flag only when every size has them.
 */
#include "tools/results/run_report.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <vector>

#include "engine/base/errors.h"
#include "engine/base/output.h"
#include "tools/results/record_reader.h"

namespace skarnel::tools {

namespace {

// 157286400 bytes, for example, show as 150.0 MiB.
constexpr double kBytesPerMiB = 1024.0 * 1024.0;

// Appends the printf-style text to `text`, however long it is.
[[gnu::format(printf, 2, 3)]] void appendf(std::string& text, const char* fmt, ...) {
  std::string scratch;
  va_list args;
  va_start(args, fmt);
  text += formatInto(scratch, fmt, args);
  va_end(args);
}

// A precision or recall with three decimals; "-" for null (an empty list).
std::string ratio(const std::optional<double>& value) {
  if (!value) return "-";
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", *value);
  return text;
}

// A real number as JSON writes it (the shortest text that reads back).
std::string jsonNumber(double value) { return nlohmann::json(value).dump(); }

// A figure of a CSV row: the number as the record writes it, or nothing for null.
std::string field(const std::optional<double>& value) { return value ? jsonNumber(*value) : ""; }
// Overload resolution prefers this one for a plain double, as a standard conversion beats the one
// to optional: field(0.75) would give 0. Real figures must therefore be passed as
// std::optional<double>, as the callers here do.
std::string field(int64_t value) { return std::to_string(value); }

// Text from the record as a terminal shows it: control bytes as \xNN.
std::string shown(const std::string& text) { return escapedControls(text); }

void appendHeading(std::string& text, const std::string& path, const RunRecordData& r) {
  appendf(text, "Run record %s\n", shown(path).c_str());
  appendf(text, "  data       %s", shown(r.dataFile).c_str());
  if (r.itemsFile) appendf(text, " (names from %s)", shown(*r.itemsFile).c_str());
  appendf(text, ", K %lld, D %lld, sizes 1..%lld, sigma %g\n", static_cast<long long>(r.N), static_cast<long long>(r.D),
          static_cast<long long>(r.expectedK), r.sigma);
  appendf(text,
          "  stream     %lld transactions in %lld batches of %lld, window of %lld batches; %.3f s user, "
          "%.3f s system, %.3f s wall\n",
          static_cast<long long>(r.streamTransactions), static_cast<long long>(r.batches), static_cast<long long>(r.R),
          static_cast<long long>(r.noOfBatch), r.stream.user, r.stream.system, r.stream.wall);
  // The range is shown with its last transaction included, hence the minus one: first 100 and
  // count 50 print as 100..149. The sum cannot overflow, as the reader admits only records where
  // it fits in 64 bits.
  appendf(text, "  reference  transactions %lld..%lld; %.3f s user, %.3f s system, %.3f s wall\n",
          static_cast<long long>(r.referenceFirst), static_cast<long long>(r.referenceFirst + r.referenceCount) - 1,
          r.reference.user, r.reference.system, r.reference.wall);
  appendf(text, "  peak memory %.1f MiB\n\n", static_cast<double>(r.peakMemoryBytes) / kBytesPerMiB);
}

void appendSizeTable(std::string& text, const std::vector<RecordSize>& sizes) {
  // These widths must match the row format below. The ratios arrive there as text, so that a "-"
  // lines up in the same column as a number.
  appendf(text, "%4s %9s %9s %7s %9s %6s %6s %9s %7s\n", "size", "n0", "entries", "stream", "reference", "FP", "FN",
          "precision", "recall");
  for (const RecordSize& s : sizes)
    appendf(text, "%4lld %9lld %9lld %7zu %9zu %6lld %6lld %9s %7s\n", static_cast<long long>(s.size),
            static_cast<long long>(s.n0), static_cast<long long>(s.entriesStored), s.stream.size(), s.reference.size(),
            static_cast<long long>(s.figures.falsePositives), static_cast<long long>(s.figures.falseNegatives),
            ratio(s.figures.precision).c_str(), ratio(s.figures.recall).c_str());
}

void appendExactTable(std::string& text, const std::vector<RecordSize>& sizes) {
  appendf(text, "\nAgainst the true top K (all itemsets at or above the K-th count):\n");
  appendf(text, "%24s | %-33s | %s\n", "", "stream output", "reference output");
  appendf(text, "%4s %9s %9s | %6s %6s %9s %7s | %6s %6s %9s %7s\n", "size", "K-th", "itemsets", "FP", "FN",
          "precision", "recall", "FP", "FN", "precision", "recall");
  for (const RecordSize& s : sizes) {
    const RecordExact& e = *s.exact;
    // The K-th count is made text first so that a missing one can show as "-" in a numeric column.
    const std::string kth = e.kthCount ? std::to_string(*e.kthCount) : "-";
    appendf(text, "%4lld %9s %9zu | %6lld %6lld %9s %7s | %6lld %6lld %9s %7s\n", static_cast<long long>(s.size),
            kth.c_str(), e.itemsets.size(), static_cast<long long>(e.stream.falsePositives),
            static_cast<long long>(e.stream.falseNegatives), ratio(e.stream.precision).c_str(),
            ratio(e.stream.recall).c_str(), static_cast<long long>(e.reference.falsePositives),
            static_cast<long long>(e.reference.falseNegatives), ratio(e.reference.precision).c_str(),
            ratio(e.reference.recall).c_str());
  }
}

std::string joined(const std::vector<std::string>& parts, const char* between) {
  std::string text;
  for (const std::string& part : parts) {
    // The test is on the text so far, so empty parts at the front get no separator. A CSV row
    // starts with the size, which is never empty, and so keeps its later empty fields: 3, nothing,
    // 7 gives 3,,7.
    if (!text.empty()) text += between;
    text += part;
  }
  return text;
}

// Ids are parted by spaces, not commas, which lets the itemset CSV use this text as a field
// without quoting.
std::string idsText(const RecordItemset& itemset) {
  std::vector<std::string> ids;
  for (const int64_t id : itemset.items) ids.push_back(std::to_string(id));
  return joined(ids, " ");
}

// "count  ids  names" of one itemset.
void appendItemset(std::string& text, const RecordItemset& itemset) {
  // Items are padded to 16 columns so that the names line up. On a line without names that padding
  // would trail, and the loop at the end strips it.
  appendf(text, "  %9lld  %-16s", static_cast<long long>(itemset.count), idsText(itemset).c_str());
  if (itemset.names) {
    std::vector<std::string> names;
    for (const std::optional<std::string>& name : *itemset.names) names.push_back(name ? shown(*name) : "?");
    text += "  ";
    text += joined(names, ", ");
  }
  while (!text.empty() && text.back() == ' ') text.pop_back();
  text += "\n";
}

// `list` count descending, then items ascending.
std::vector<const RecordItemset*> byCount(const std::vector<RecordItemset>& list) {
  // The pointers lead into `list`, which must stay alive and unchanged while the result is used.
  std::vector<const RecordItemset*> sorted;
  for (const RecordItemset& one : list) sorted.push_back(&one);
  std::stable_sort(sorted.begin(), sorted.end(), [](const RecordItemset* a, const RecordItemset* b) {
    // With counts first and ids as the tie-break, {1,2} at 5 comes before {1,3} at 5, and both
    // before {0,9} at 4. Entries equal in both keep the record's order, as the sort is stable.
    return a->count != b->count ? a->count > b->count : a->items < b->items;
  });
  return sorted;
}

void appendTop(std::string& text, const std::vector<RecordSize>& sizes, int32_t top) {
  for (const RecordSize& s : sizes) {
    const std::vector<const RecordItemset*> sorted = byCount(s.stream);
    // table calls this only with a positive top; a negative one would turn into a huge size_t here
    // and lift the limit.
    const size_t shownCount = std::min(sorted.size(), static_cast<size_t>(top));
    appendf(text, "\nSize %lld: %zu of %zu stream itemsets\n", static_cast<long long>(s.size), shownCount,
            sorted.size());
    if (shownCount > 0) appendf(text, "  %9s  %s\n", "count", "items");
    for (size_t i = 0; i < shownCount; ++i) appendItemset(text, *sorted[i]);
  }
}

std::string table(const std::string& path, const RunRecordData& record, int32_t top) {
  std::string text;
  appendHeading(text, path, record);
  appendSizeTable(text, record.sizes);
  if (record.exact) appendExactTable(text, record.sizes);
  if (top > 0) appendTop(text, record.sizes, top);
  return text;
}

// The order of these four must match the column names in csv, where each group of comparison
// figures is listed the same way. A null ratio adds an empty field, so the row keeps its width.
void appendComparison(std::vector<std::string>& fields, const RecordComparison& c) {
  for (const std::string& f : {field(c.falsePositives), field(c.falseNegatives), field(c.precision), field(c.recall)})
    fields.push_back(f);
}

// Fields must stay in step with the heading in csv: 9 columns, and 10 more with the exact figures
// (the K-th count, the number of itemsets and two groups of four). `exact` is the record's flag,
// the same one that extends the heading.
std::string csvRow(const RecordSize& s, bool exact) {
  std::vector<std::string> fields = {field(s.size), field(s.n0), field(s.entriesStored),
                                     std::to_string(s.stream.size()), std::to_string(s.reference.size())};
  appendComparison(fields, s.figures);
  if (exact) {
    const RecordExact& e = *s.exact;
    fields.push_back(e.kthCount ? field(*e.kthCount) : "");
    fields.push_back(std::to_string(e.itemsets.size()));
    appendComparison(fields, e.stream);
    appendComparison(fields, e.reference);
  }
  return joined(fields, ",") + "\n";
}

std::string csv(const RunRecordData& record) {
  std::string text = "size,n0,entries_stored,stream,reference,false_positives,false_negatives,precision,recall";
  if (record.exact)
    text +=
        ",exact_kth_count,exact_itemsets,exact_false_positives,exact_false_negatives,exact_precision,"
        "exact_recall,reference_exact_false_positives,reference_exact_false_negatives,"
        "reference_exact_precision,reference_exact_recall";
  text += "\n";
  for (const RecordSize& s : record.sizes) text += csvRow(s, record.exact);
  return text;
}

// ---- One row per itemset.

constexpr const char* kSourceNames[] = {"stream", "reference", "exact"};

// The enum value is the index, so kSourceNames must follow the numbering of ItemsetSource.
const char* sourceName(ItemsetSource source) { return kSourceNames[static_cast<int>(source)]; }

// The list of `source` for size `s`; null when the record has none.
const std::vector<RecordItemset>* listOf(const RecordSize& s, ItemsetSource source) {
  switch (source) {
    case ItemsetSource::stream:
      return &s.stream;
    case ItemsetSource::reference:
      return &s.reference;
    case ItemsetSource::exact:
      // The one list that can be missing; callers must make sure the record has it before
      // dereferencing the result.
      return s.exact ? &s.exact->itemsets : nullptr;
  }
  return nullptr;
}

// The names as one JSON array; "" when the record has none. Non-ASCII
// letters stay as they are; quotes and control bytes are JSON escapes.
std::string namesJson(const RecordItemset& itemset) {
  // No names at all gives an empty field, whereas a single unnamed id gives a null inside the
  // array, such as ["milk",null].
  if (!itemset.names) return "";
  nlohmann::json names = nlohmann::json::array();
  for (const std::optional<std::string>& name : *itemset.names)
    names.push_back(name ? nlohmann::json(*name) : nlohmann::json());
  return names.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// `text` as one CSV field: quoted, inner quotes doubled, when it holds a
// comma, a quote or a line end.
std::string csvField(const std::string& text) {
  // The names array ["milk","tea"] holds both quotes and a comma, so it comes out as
  // "[""milk"",""tea""]".
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string quoted = "\"";
  for (const char c : text) {
    if (c == '"') quoted.push_back('"');
    quoted.push_back(c);
  }
  return quoted + "\"";
}

// One line of the itemset report, before its layout is chosen. `source` points to a string literal
// and needs no owner; `rank` starts at 1 within each source and size.
struct ItemsetRow {
  const char* source;
  int64_t size;
  size_t rank;
  int64_t count;
  std::optional<double> support;  // none for an empty window
  std::string items;
  std::string names;
};

std::vector<ItemsetRow> itemsetRows(const RunRecordData& record, const ReportOptions& options) {
  std::vector<ItemsetSource> sources = {ItemsetSource::stream, ItemsetSource::reference};
  if (record.exact) sources.push_back(ItemsetSource::exact);
  // A requested source replaces the default set. itemsets has by then refused a request for exact
  // on a record without it, so listOf returns no null below.
  if (options.source) sources = {*options.source};
  // Support is the count over the number of reference transactions, for all sources alike: 250 of
  // 10000 gives 0.025. With a count of zero there is nothing to divide by, and support stays
  // unset.
  const auto window = static_cast<double>(record.referenceCount);
  std::vector<ItemsetRow> rows;
  for (const ItemsetSource source : sources)
    for (const RecordSize& s : record.sizes) {
      const std::vector<const RecordItemset*> sorted = byCount(*listOf(s, source));
      // Without a top the limit is INT32_MAX, which in practice means the whole list, unlike the
      // per-size table with its default. The cut comes after sorting, so the highest counts
      // remain.
      const size_t shownCount = std::min(sorted.size(), static_cast<size_t>(options.top.value_or(INT32_MAX)));
      for (size_t i = 0; i < shownCount; ++i) {
        const RecordItemset& one = *sorted[i];
        rows.push_back({sourceName(source), s.size, i + 1, one.count,
                        window > 0 ? std::optional(static_cast<double>(one.count) / window) : std::nullopt,
                        idsText(one), namesJson(one)});
      }
    }
  return rows;
}

std::string itemsetCsv(const std::vector<ItemsetRow>& rows) {
  std::string text = "source,size,rank,count,support,items,names\n";
  // Only the names can hold commas or quotes; the other fields are numbers, a fixed word or ids
  // parted by spaces. An unset support leaves its field empty.
  for (const ItemsetRow& r : rows)
    text += std::string(r.source) + "," + std::to_string(r.size) + "," + std::to_string(r.rank) + "," +
            std::to_string(r.count) + "," + field(r.support) + "," + r.items + "," + csvField(r.names) + "\n";
  return text;
}

std::string itemsetTable(const std::vector<ItemsetRow>& rows) {
  std::string text;
  appendf(text, "%-9s %4s %5s %9s %9s  %-16s  %s\n", "source", "size", "rank", "count", "support", "items", "names");
  for (const ItemsetRow& r : rows) {
    // The dash stays when there is no support; otherwise it is overwritten, 0.025 showing as
    // 0.0250.
    char support[32] = "-";
    if (r.support) std::snprintf(support, sizeof support, "%.4f", *r.support);
    // Without names the line ends in padding, which the loop strips. It needs no test for empty
    // text, as the row has just put its source name there.
    appendf(text, "%-9s %4lld %5zu %9lld %9s  %-16s  %s", r.source, static_cast<long long>(r.size), r.rank,
            static_cast<long long>(r.count), support, r.items.c_str(), shown(r.names).c_str());
    while (text.back() == ' ') text.pop_back();
    text += "\n";
  }
  return text;
}

std::string itemsets(const std::string& path, const RunRecordData& record, const ReportOptions& options) {
  // Only an explicit request for the exact lists fails. With no source given, itemsetRows simply
  // leaves them out.
  if (options.source == ItemsetSource::exact && !record.exact)
    throw RunError(path + ": the record holds no exact top K; make it with 'skarnel run --json FILE --exact'\n", 1);
  const std::vector<ItemsetRow> rows = itemsetRows(record, options);
  return options.csv ? itemsetCsv(rows) : itemsetTable(rows);
}

std::string report(const std::string& source, const RunRecordData& record, const ReportOptions& options) {
  if (options.itemsets) return itemsets(source, record, options);
  // The CSV per size has no itemset lists, so top has no effect on it. In the table an unset top
  // falls back to kDefaultTop, and 0 drops the lists.
  return options.csv ? csv(record) : table(source, record, options.top.value_or(kDefaultTop));
}

}  // namespace

std::string runReport(const std::string& path, const ReportOptions& options) {
  return report(path, readRunRecord(path), options);
}

// For a record already in memory; `source` stands in for the path in the heading and in error
// messages.
std::string reportOfText(const std::string& text, const std::string& source, const ReportOptions& options) {
  return report(source, parseRunRecord(text, source), options);
}

}  // namespace skarnel::tools
