// The reader of (transaction, item) rows: files of two columns, and tables
// whose transaction and item columns --tid and --item name.
#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "engine/base/errors.h"
#include "tools/import/csv_fields.h"
#include "tools/import/lines.h"
#include "tools/import/readers.h"
#include "tools/line_fault.h"

namespace skarnel::tools {

namespace {

// A row owns its strings, because the view a LineSource hands out is valid only until the next
// line is asked for.
struct Row {
  std::string transaction;  // the key: the tid columns' values, joined by '\x1f'
  std::string item;
  int64_t line = 0;
};

// The columns read: positions from 0.
struct Columns {
  std::vector<size_t> tid;
  size_t item = 1;
  bool exactlyTwo = true;  // no layout was given: a row must have two columns
  bool named = false;      // a column was named: the first row is the header
  // The least width a row must have to hold the highest position read: tid {0, 3} and item 1 give
  // 4. REQUIRES: tid is not empty.
  size_t needed() const { return std::max(item, *std::max_element(tid.begin(), tid.end())) + 1; }
};

// The first row is checked for faults before its fields are used to find the columns, as a badly
// split row would give a wrong count or wrong names.
CsvLine firstRowFields(std::string_view row, int64_t line, Separator separator, const std::string& file) {
  CsvLine split = fieldsOf(row, separator);
  if (!split.fault.empty()) lineFault(file, line, split.fault);
  return split;
}

// The position of the column `given` (a number from 1 or a name in `header`).
size_t columnOf(const std::string& given, const char* option, const std::vector<std::string>& header,
                const Layout& layout, const std::string& file, bool& named) {
  // Digits are tried before names, so a column headed "2020" can be chosen only by its position.
  if (isDigits(given)) {
    // More than 9 digits become 0, which the range check below refuses; this keeps std::stoul from
    // overflowing.
    const size_t number = given.size() > 9 ? 0 : std::stoul(given);
    if (number < 1 || number > header.size())
      throw RunError(file + ": " + option + " " + quotedToken(given) + ": the file has " +
                         std::to_string(header.size()) + " columns (numbered from 1)\n",
                     1);
    return number - 1;
  }
  if (layout.header == Header::kNo)
    throw RunError(file + ": " + option + " " + quotedToken(given) +
                       " names a column, but --header no says the file has no header (give its number)\n",
                   1);
  // The match is exact, including case, and the first of several equal names wins.
  const auto found = std::find(header.begin(), header.end(), given);
  if (found == header.end())
    throw RunError(
        file + ": " + option + " " + quotedToken(given) + ": no such column in the header " + columnList(header) + "\n",
        1);
  // The flag is set but never cleared, so it survives the calls for the other columns: one name
  // among numbers is enough to make the first row a header.
  named = true;
  return static_cast<size_t>(found - header.begin());
}

Columns columnsFor(const Layout& layout, const std::vector<std::string>& first, int64_t line, const std::string& file) {
  Columns columns;
  if (layout.tid.empty() && layout.item.empty()) {
    // A first row of one column passes here and is refused by the two-column check in rowOf.
    if (first.size() >= 3) refuseTable(file, line, first);
    // The item position keeps its default of 1, the second column.
    columns.tid = {0};
    return columns;
  }
  if (layout.tid.empty() || layout.item.empty())
    throw RunError(file + ": --tid and --item go together: give both (e.g. --tid 1 --item 2)\n", 1);
  // With a layout, rows may be wider than the columns read, and their widths may differ as long as
  // each reaches needed().
  columns.exactlyTwo = false;
  for (const std::string& given : layout.tid)
    columns.tid.push_back(columnOf(given, "--tid", first, layout, file, columns.named));
  columns.item = columnOf(layout.item, "--item", first, layout, file, columns.named);
  if (std::find(columns.tid.begin(), columns.tid.end(), columns.item) != columns.tid.end())
    throw RunError(file + ": --item names a column of --tid; the item needs a column of its own\n", 1);
  return columns;
}

Row rowOf(const CsvLine& split, int64_t line, const Columns& columns, Separator separator, const std::string& file) {
  if (!split.fault.empty()) lineFault(file, line, split.fault);
  const std::vector<std::string>& fields = split.fields;
  // This check comes before any field is indexed below. With needed() at 4, a row of 5 fields
  // passes and one of 3 is a fault; without a layout only 2 fields pass.
  if (columns.exactlyTwo ? fields.size() != 2 : fields.size() < columns.needed()) {
    const char* hint = separator == Separator::kBlanks && fields.size() > 2
                           ? " (an item holding blanks needs a comma or a tab between the columns)"
                           : "";
    const std::string expected = columns.exactlyTwo ? "two columns (transaction, item)"
                                                    : "at least " + std::to_string(columns.needed()) + " columns";
    lineFault(file, line, "expected " + expected + ", found " + std::to_string(fields.size()) + hint);
  }
  Row row{"", fields[columns.item], line};
  for (size_t c = 0; c < columns.tid.size(); ++c) {
    // Each tid column must hold a value; one empty part is a fault even when the others are
    // filled.
    if (fields[columns.tid[c]].empty()) lineFault(file, line, "the transaction column is empty");
    // The joining character keeps different keys apart: ("ab", "c") and ("a", "bc") would
    // otherwise both become "abc".
    if (c > 0) row.transaction.push_back('\x1f');
    row.transaction += fields[columns.tid[c]];
  }
  if (row.item.empty()) lineFault(file, line, "the item column is empty");
  return row;
}

// The kind of characters of `text`, a run of one kind written once: "INV000123" -> "a9".
std::string shapeOf(std::string_view text) {
  std::string shape;
  for (const char c : text) {
    // Setting bit 0x20 folds ASCII capitals onto small letters, so case makes no difference to the
    // shape. Characters other than letters and digits stand for themselves: "2024-01-05" gives
    // "9-9-9".
    const char kind = c >= '0' && c <= '9' ? '9' : (c | 0x20) >= 'a' && (c | 0x20) <= 'z' ? 'a' : c;
    if (shape.empty() || shape.back() != kind) shape.push_back(kind);
  }
  return shape;
}

// Whether the first row names the columns: no when its transaction is a
// number or occurs again; yes when every other transaction has one shape and
// it another; otherwise it cannot be told.
std::optional<bool> headerSeen(const std::vector<Row>& rows) {
  // A lone row is taken as data, since there is nothing to compare it with.
  if (rows.size() < 2 || isDigits(rows[0].transaction)) return false;
  const std::string shape = shapeOf(rows[1].transaction);
  bool oneShape = true;
  // The loop goes on after the shapes differ, because a later repeat of the first transaction
  // still settles that the first row is data.
  for (size_t r = 1; r < rows.size(); ++r) {
    if (rows[r].transaction == rows[0].transaction) return false;
    oneShape = oneShape && shapeOf(rows[r].transaction) == shape;
  }
  // With "order" above "INV1" and "INV2" the shapes are "a" and "a9", so the first row is a
  // header; with "INV0" above them the shapes agree and it is data.
  if (oneShape) return shapeOf(rows[0].transaction) != shape;
  return std::nullopt;
}

bool takesHeader(const std::vector<Row>& rows, const Columns& columns, const Layout& layout, const std::string& file,
                 const std::vector<std::string>& first) {
  // An explicit choice comes first, then a column given by name, and only then the guess from the
  // rows.
  if (layout.header != Header::kAuto) return layout.header == Header::kYes;
  if (columns.named) return true;
  const std::optional<bool> seen = headerSeen(rows);
  // For example "total" above "A1" and "7": the first is no number and does not recur, but the
  // others have the shapes "a9" and "9".
  if (!seen)
    throw RunError(file + ": line " + std::to_string(rows[0].line) + " " + columnList(first) +
                       " may be a header or a row (its transaction occurs nowhere else, and the others' have no one "
                       "shape): give --header yes or --header no\n",
                   1);
  return *seen;
}

// The rows' positions grouped by transaction, in order of first appearance.
std::vector<std::vector<size_t>> groupedRows(const std::vector<Row>& rows, size_t first) {
  // The keys are views into the strings of `rows`, so `rows` must neither grow nor change while
  // this map is in use.
  std::unordered_map<std::string_view, size_t> groupOf;
  std::vector<std::vector<size_t>> groups;
  for (size_t r = first; r < rows.size(); ++r) {
    // emplace stores the index the next group will have, and leaves a known key's index alone.
    // Transactions A, B, A give the groups {0, 2} and {1}.
    const auto [at, fresh] = groupOf.emplace(rows[r].transaction, groups.size());
    if (fresh) groups.emplace_back();
    groups[at->second].push_back(r);
  }
  return groups;
}

std::string columnNote(const Columns& columns, const std::vector<std::string>& first, bool header) {
  const auto name = [&](size_t c) {
    std::string text = "column ";
    text.append(std::to_string(c + 1));
    // The first row's fields are shown as names only when it was taken as the header; otherwise
    // they are data.
    if (header) text.append(" ").append(quotedToken(first[c]));
    return text;
  };
  std::string note = "columns read: transaction = ";
  for (size_t c = 0; c < columns.tid.size(); ++c) note += (c > 0 ? " + " : "") + name(columns.tid[c]);
  note += ", item = " + name(columns.item);
  if (!columns.exactlyTwo) note += " (of " + std::to_string(first.size()) + "; the others are not read)";
  return note;
}

}  // namespace

std::string columnList(const std::vector<std::string>& fields) {
  constexpr size_t kShown = 8;
  std::string list = "(";
  for (size_t c = 0; c < std::min(fields.size(), kShown); ++c) list += (c > 0 ? ", " : "") + quotedToken(fields[c]);
  // Ten fields are listed as the first eight followed by ", ... 10 in all".
  if (fields.size() > kShown) list += ", ... " + std::to_string(fields.size()) + " in all";
  return list + ")";
}

void refuseTable(const std::string& file, int64_t line, const std::vector<std::string>& fields) {
  throw RunError(file + ": line " + std::to_string(line) + " has " + std::to_string(fields.size()) + " columns " +
                     columnList(fields) + ": say which hold the transaction and which the item, e.g. --tid 1 --item " +
                     std::to_string(fields.size()) +
                     " (numbers from 1 or header names; several --tid columns form one transaction), or give "
                     "--format csv if each line is a basket\n",
                 1);
}

Dataset readPairs(const std::string& file, LineSource& lines, const Layout& layout) {
  std::vector<Row> rows;
  std::vector<std::string> first;
  Columns columns;
  Separator separator = Separator::kBlanks;
  std::string_view line;
  while (lines.next(line)) {
    if (trimmed(line).empty()) continue;
    // This block runs once: the first non-blank line either adds a row below or throws. Its
    // separator and columns then hold for the whole input.
    if (rows.empty()) {
      separator = separatorOf(line);
      first = firstRowFields(line, lines.number(), separator, file).fields;
      columns = columnsFor(layout, first, lines.number(), file);
    }
    // The first row is stored even if it may be a header, since the guess needs the rows after it.
    // A header must therefore pass the same checks in rowOf as a data row.
    rows.push_back(rowOf(fieldsOf(line, separator), lines.number(), columns, separator, file));
  }
  // The test for no rows must come first: with Header::kYes an empty input would otherwise claim a
  // header, and rows[0] is read below.
  const bool header = !rows.empty() && takesHeader(rows, columns, layout, file, first);
  DatasetBuilder builder(file);
  for (const std::vector<size_t>& group : groupedRows(rows, header ? 1 : 0)) {
    for (size_t r : group) builder.add(rows[r].item, rows[r].line);
    // No group is empty, as each is created together with its first row. The transaction ends at
    // the line of its last row, which may lie far from the others.
    builder.endTransaction(rows[group.back()].line);
  }
  Dataset data = builder.finish();
  if (header)
    data.notes.push_back("line " + std::to_string(rows[0].line) + " taken as the header: " + columnList(first));
  // Without rows the columns were never chosen, so there is nothing to describe.
  if (!rows.empty()) data.notes.push_back(columnNote(columns, first, header));
  return data;
}

}  // namespace skarnel::tools
