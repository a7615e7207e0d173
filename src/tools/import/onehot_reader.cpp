// The reader of one-hot tables: a header of item names, then one row of
// true/false values per transaction.
#include <array>

#include "engine/base/errors.h"
#include "tools/import/csv_fields.h"
#include "tools/import/lines.h"
#include "tools/import/readers.h"
#include "tools/line_fault.h"

namespace skarnel::tools {

namespace {

constexpr const char* kSpellings = "1/0, true/false, t/f, yes/no, y/n";

// Only the ASCII letters A to Z are changed, whatever the locale; other bytes pass through as they
// are.
std::string lowered(std::string_view text) {
  std::string low(text);
  for (char& c : low) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return low;
}

// The table's columns: their names, and whether the first is a row index
// (a header whose first name is empty, as a data frame writes its index).
struct OnehotColumns {
  std::vector<std::string> names;
  size_t first = 0;  // 1 when column 1 is the index
};

OnehotColumns columnsOf(const std::vector<std::string>& header, bool named) {
  OnehotColumns columns;
  // The width test keeps a lone column with an empty name as an item column; otherwise the table
  // would have no item column at all.
  columns.first = named && header.size() > 1 && header[0].empty() ? 1 : 0;
  // The index column keeps its entry here, so names[c] belongs to fields[c] and names.size() is
  // the full row width. Without a header the names are "1", "2" and so on.
  for (size_t c = 0; c < header.size(); ++c) columns.names.push_back(named ? header[c] : std::to_string(c + 1));
  return columns;
}

void addRow(const std::vector<std::string>& fields, int64_t line, const OnehotColumns& columns,
            DatasetBuilder& builder) {
  // The width is settled first because the loop below uses one index for both the fields and the
  // names.
  if (fields.size() != columns.names.size())
    lineFault(builder.file(), line,
              "expected " + std::to_string(columns.names.size()) + " columns (as line 1), found " +
                  std::to_string(fields.size()));
  for (size_t c = columns.first; c < fields.size(); ++c) {
    // An empty field has no truth value, so it is a fault and not a silent false.
    const std::optional<bool> value = truthOf(fields[c]);
    if (!value)
      lineFault(builder.file(), line,
                "the value " + quotedToken(fields[c]) + " of column " + std::to_string(c + 1) + " " +
                    quotedToken(columns.names[c]) + " is neither true nor false (" + kSpellings + ")");
    if (*value) builder.add(columns.names[c], line);
  }
  // The transaction is ended even when no column was true, so that such a row still reaches the
  // builder as an empty transaction.
  builder.endTransaction(line);
}

}  // namespace

std::optional<bool> truthOf(std::string_view value) {
  static const std::array<const char*, 5> kTrue = {"1", "true", "t", "yes", "y"};
  static const std::array<const char*, 5> kFalse = {"0", "false", "f", "no", "n"};
  const std::string low = lowered(value);
  for (const char* spelling : kTrue)
    if (low == spelling) return true;
  for (const char* spelling : kFalse)
    if (low == spelling) return false;
  return std::nullopt;
}

Dataset readOnehot(const std::string& file, LineSource& lines, Header header) {
  DatasetBuilder builder(file);
  OnehotColumns columns;
  Separator separator = Separator::kComma;
  bool started = false;
  std::string_view line;
  while (lines.next(line)) {
    if (trimmed(line).empty()) continue;
    // The first non-blank line fixes the separator for the whole input. A guess of blanks falls
    // back to comma, so a header "brown bread,milk" keeps its blank inside a name.
    if (!started) separator = separatorOf(line) == Separator::kTab ? Separator::kTab : Separator::kComma;
    CsvLine split = fieldsOf(line, separator);
    if (!split.fault.empty()) lineFault(file, lines.number(), split.fault);
    if (!started) {
      started = true;
      columns = columnsOf(split.fields, header != Header::kNo);
      // Header::kAuto counts as a header here. Only with Header::kNo does the first line go on to
      // be read as a row, after its width has set the column names.
      if (header != Header::kNo) continue;
    }
    addRow(split.fields, lines.number(), columns, builder);
  }
  Dataset data = builder.finish();
  // The index column is taken off the count: five columns with an index give 4 item columns.
  data.notes.push_back("a one-hot table of " + std::to_string(columns.names.size() - columns.first) +
                       " item columns, " + (header != Header::kNo ? "named by line 1" : "named by their numbers") +
                       ": a row's items are its true columns (" + kSpellings + ")");
  if (columns.first == 1) data.notes.push_back("column 1 (no name in the header) taken as the row index, not read");
  return data;
}

}  // namespace skarnel::tools
