/*
 * Builds the whole table as one string. A row is put together from blocks of plain fields: the
 * swept values and status, the size's figures, the exact figures if asked for, and the run's
 * totals. Quoting happens only when line() joins the fields, so the blocks must hold unquoted
 * text. Header and rows are matched by position alone, so a column added to one block needs its
 * field at the same place in the other.
 */
#include "tools/sweep/sweep_csv.h"

#include <charconv>
#include <cstdio>

namespace skarnel::sweep {

namespace {

using Fields = std::vector<std::string>;

// The order must follow sizeFields, and the count also sets the padding of failed rows.
const Fields kSizeColumns = {
    "size",      "n0",    "entries_stored", "stream_length", "reference_length", "false_positives", "false_negatives",
    "precision", "recall"};
// Two fields for the exact list, then four for the stream and four for the reference, the ten that
// exactFields returns.
const Fields kExactColumns = {"exact_kth_count",
                              "exact_itemsets",
                              "exact_false_positives",
                              "exact_false_negatives",
                              "exact_precision",
                              "exact_recall",
                              "reference_exact_false_positives",
                              "reference_exact_false_negatives",
                              "reference_exact_precision",
                              "reference_exact_recall"};
const Fields kRunColumns = {"stream_cpu_s", "stream_wall_s", "peak_memory_bytes"};

// Always six decimals: 1.5 becomes "1.500000".
std::string seconds(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.6f", value);
  return text;
}

void append(Fields& row, const Fields& more) { row.insert(row.end(), more.begin(), more.end()); }

Fields versusFields(const std::optional<VersusExact>& v) {
  // Four empty fields stand in for the four below, so that the columns after them do not shift.
  if (!v) return Fields(4);
  return {std::to_string(v->falsePositives), std::to_string(v->falseNegatives), numberText(v->precision),
          numberText(v->recall)};
}

Fields exactFields(const std::optional<ExactFigures>& e) {
  // Reached when the table has exact columns but this size has no exact figures.
  if (!e) return Fields(kExactColumns.size());
  Fields fields = {std::to_string(e->kthCount), std::to_string(e->itemsets)};
  append(fields, versusFields(e->stream));
  append(fields, versusFields(e->reference));
  return fields;
}

Fields sizeFields(const SizeFigures& s, bool exact) {
  Fields fields = {std::to_string(s.size),
                   std::to_string(s.n0),
                   std::to_string(s.entriesStored),
                   std::to_string(s.streamLength),
                   std::to_string(s.referenceLength),
                   std::to_string(s.falsePositives),
                   std::to_string(s.falseNegatives),
                   numberText(s.precision),
                   numberText(s.recall)};
  if (exact) append(fields, exactFields(s.exact));
  return fields;
}

Fields runFields(const RunFigures& r) {
  return {seconds(r.streamCpuSeconds), seconds(r.streamWallSeconds), std::to_string(r.peakMemoryBytes)};
}

std::string line(const Fields& fields) {
  std::string text;
  for (size_t i = 0; i < fields.size(); ++i) {
    // Empty fields keep their commas: "a", "" and "b" give "a,,b".
    if (i > 0) text.push_back(',');
    text += csvField(fields[i]);
  }
  return text + "\n";
}

Fields header(const std::vector<Parameter>& parameters, bool exact) {
  Fields fields;
  for (const Parameter& p : parameters) fields.push_back(p.name);
  append(fields, {"run", "status", "message"});
  append(fields, kSizeColumns);
  if (exact) append(fields, kExactColumns);
  append(fields, kRunColumns);
  return fields;
}

std::string rows(const SweptRun& run, bool exact) {
  // These leading fields are repeated on each row of the run, so every row can be read alone.
  Fields lead = run.values;
  append(lead, {run.name, run.status, run.message});
  if (!run.figures) {
    // Pads the row to the header's width: 9 + 3 = 12 empty fields, or 22 with the ten exact
    // columns.
    append(lead, Fields(kSizeColumns.size() + (exact ? kExactColumns.size() : 0) + kRunColumns.size()));
    return line(lead);
  }
  std::string text;
  for (const SizeFigures& size : run.figures->sizes) {
    Fields row = lead;
    append(row, sizeFields(size, exact));
    // Times and memory belong to the whole run and repeat for each size, so summing these columns
    // over rows counts a run more than once.
    append(row, runFields(*run.figures));
    text += line(row);
  }
  return text;
}

}  // namespace

std::string csvField(const std::string& text) {
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string quoted = "\"";
  // The text a"b becomes "a""b".
  for (char c : text) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
  return quoted + "\"";
}

std::string numberText(const std::optional<double>& value) {
  // An undefined ratio stays empty, distinct from a true 0.
  if (!value) return "";
  char text[32];
  // Without a precision, to_chars writes the shortest form that reads back exactly, such as 0.1,
  // and ignores the locale, so no decimal comma can split the field. It adds no terminating null,
  // hence the string built from two pointers.
  const auto [end, error] = std::to_chars(text, text + sizeof text, *value);
  return error == std::errc() ? std::string(text, end) : "";
}

std::string sweepCsv(const std::vector<Parameter>& parameters, const std::vector<SweptRun>& runs, bool exact) {
  std::string text = line(header(parameters, exact));
  for (const SweptRun& run : runs) text += rows(run, exact);
  return text;
}

}  // namespace skarnel::sweep
