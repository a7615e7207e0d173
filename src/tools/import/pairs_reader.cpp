// The reader of (transaction, item) rows.
#include <unordered_map>

#include "engine/base/errors.h"
#include "tools/import/csv_fields.h"
#include "tools/import/lines.h"
#include "tools/import/readers.h"
#include "tools/line_fault.h"

namespace skarnel::tools {

namespace {

enum class Separator { kComma, kTab, kBlanks };

Separator separatorOf(std::string_view row) {
  if (row.find(',') != std::string_view::npos) return Separator::kComma;
  if (row.find('\t') != std::string_view::npos) return Separator::kTab;
  return Separator::kBlanks;
}

std::vector<std::string> tabFields(std::string_view row) {
  std::vector<std::string> fields;
  size_t start = 0;
  for (;;) {
    const size_t tab = row.find('\t', start);
    fields.emplace_back(trimmed(row.substr(start, tab - start)));
    if (tab == std::string_view::npos) return fields;
    start = tab + 1;
  }
}

struct Row {
  std::string transaction;
  std::string item;
  int64_t line = 0;
};

// A row's columns; faults name the file and line.
Row rowOf(std::string_view text, int64_t line, Separator separator, const std::string& file) {
  std::vector<std::string> fields;
  if (separator == Separator::kComma) {
    CsvLine split = splitCsv(text);
    if (!split.fault.empty()) lineFault(file, line, split.fault);
    fields = std::move(split.fields);
  } else if (separator == Separator::kTab) {
    fields = tabFields(text);
  } else {
    for (std::string_view token : tokensOf(text)) fields.emplace_back(token);
  }
  if (fields.size() != 2) {
    const char* hint = separator == Separator::kBlanks && fields.size() > 2
                           ? " (an item holding blanks needs a comma or a tab between the columns)"
                           : "";
    lineFault(file, line, "expected two columns (transaction, item), found " + std::to_string(fields.size()) + hint);
  }
  if (fields[0].empty()) lineFault(file, line, "the transaction column is empty");
  if (fields[1].empty()) lineFault(file, line, "the item column is empty");
  return {std::move(fields[0]), std::move(fields[1]), line};
}

std::vector<Row> rowsOf(const std::string& file, LineSource& lines) {
  std::vector<Row> rows;
  std::string_view line;
  Separator separator = Separator::kBlanks;
  while (lines.next(line)) {
    if (trimmed(line).empty()) continue;
    if (rows.empty()) separator = separatorOf(line);
    rows.push_back(rowOf(line, lines.number(), separator, file));
  }
  return rows;
}

// A header names the columns: its transaction is a word where the next
// row's is a number.
bool startsWithHeader(const std::vector<Row>& rows) {
  return rows.size() >= 2 && !isDigits(rows[0].transaction) && isDigits(rows[1].transaction);
}

// The rows' positions grouped by transaction, in order of first appearance.
std::vector<std::vector<size_t>> groupedRows(const std::vector<Row>& rows, size_t first) {
  std::unordered_map<std::string_view, size_t> groupOf;
  std::vector<std::vector<size_t>> groups;
  for (size_t r = first; r < rows.size(); ++r) {
    const auto [at, fresh] = groupOf.emplace(rows[r].transaction, groups.size());
    if (fresh) groups.emplace_back();
    groups[at->second].push_back(r);
  }
  return groups;
}

}  // namespace

Dataset readPairs(const std::string& file, LineSource& lines) {
  const std::vector<Row> rows = rowsOf(file, lines);
  const bool header = startsWithHeader(rows);
  DatasetBuilder builder(file);
  for (const std::vector<size_t>& group : groupedRows(rows, header ? 1 : 0)) {
    for (size_t r : group) builder.add(rows[r].item, rows[r].line);
    builder.endTransaction(rows[group.back()].line);
  }
  Dataset data = builder.finish();
  if (header)
    data.notes.push_back("line " + std::to_string(rows[0].line) + " taken as the header: " +
                         quotedToken(rows[0].transaction) + ", " + quotedToken(rows[0].item));
  return data;
}

}  // namespace skarnel::tools
