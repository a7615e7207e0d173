/*
 * Splits a row into columns, with separatorOf choosing the separator and fieldsOf applying it.
 * Comma rows go through a cursor that moves left to right, reading a quoted or an unquoted field
 * and then the comma after it. Both readers leave the cursor on that comma or at the end of the
 * line, which is what field relies on to decide whether another field follows.
 */
#include "tools/import/csv_fields.h"

#include <algorithm>

#include "engine/base/errors.h"
#include "tools/import/lines.h"

namespace skarnel::tools {

namespace {

// Reads fields of one line from left to right.
class CsvCursor {
 public:
  explicit CsvCursor(std::string_view line) : line_(line) {}

  // Reads the field at the cursor and the comma after it; false at the end
  // of the line or on a fault.
  bool field(CsvLine& out) {
    skipBlanks();
    std::string text;
    const bool ok = atQuote() ? quoted(text, out.fault) : unquoted(text, out.fault);
    if (!ok) return false;
    out.fields.push_back(std::move(text));
    // A trailing comma still yields a field: for "x," the first call consumes the comma and
    // returns true, and the second finds the end and adds an empty field.
    if (at_ == line_.size()) return false;
    ++at_;  // the comma
    return true;
  }

 private:
  bool atQuote() const { return at_ < line_.size() && line_[at_] == '"'; }
  void skipBlanks() {
    while (at_ < line_.size() && isBlank(line_[at_])) ++at_;
  }

  bool quoted(std::string& text, std::string& fault) {
    ++at_;
    for (;;) {
      const size_t quote = line_.find('"', at_);
      if (quote == std::string_view::npos) {
        fault = "a quoted item is not closed on its line (items cannot hold line breaks)";
        return false;
      }
      text.append(line_.substr(at_, quote - at_));
      at_ = quote + 1;
      // A quote directly after the one found means a doubled quote, so the loop goes on. In "a""b"
      // the first pass appends a and one quote, the second appends b and stops.
      if (!atQuote()) break;
      text.push_back('"');
      ++at_;
    }
    skipBlanks();
    if (at_ < line_.size() && line_[at_] != ',') {
      fault = "text after the closing quote of item " + quotedToken(text) + " (put the whole item in quotes)";
      return false;
    }
    return true;
  }

  bool unquoted(std::string& text, std::string& fault) {
    // Without a further comma find gives npos, which min turns into the end of the line.
    const size_t comma = std::min(line_.find(',', at_), line_.size());
    const std::string_view raw = trimmed(line_.substr(at_, comma - at_));
    at_ = comma;
    if (raw.find('"') != std::string_view::npos) {
      fault = "a quote inside the unquoted item " + quotedToken(raw) +
              " (quote the whole item and write each quote in it twice)";
      return false;
    }
    text.assign(raw);
    return true;
  }

  std::string_view line_;
  size_t at_ = 0;
};

}  // namespace

CsvLine splitCsv(std::string_view line) {
  CsvLine out;
  CsvCursor cursor(line);
  // False means either the last field or a fault, so callers must look at fault to tell them
  // apart.
  while (cursor.field(out)) {
  }
  return out;
}

Separator separatorOf(std::string_view row) {
  if (row.find(',') != std::string_view::npos) return Separator::kComma;
  if (row.find('\t') != std::string_view::npos) return Separator::kTab;
  return Separator::kBlanks;
}

CsvLine fieldsOf(std::string_view row, Separator separator) {
  if (separator == Separator::kComma) return splitCsv(row);
  CsvLine out;
  if (separator == Separator::kBlanks) {
    for (std::string_view token : tokensOf(row)) out.fields.emplace_back(token);
    return out;
  }
  size_t start = 0;
  for (;;) {
    const size_t tab = row.find('\t', start);
    // At the last column tab is npos, and substr cuts the oversized length at the end of the row.
    out.fields.emplace_back(trimmed(row.substr(start, tab - start)));
    if (tab == std::string_view::npos) return out;
    start = tab + 1;
  }
}

}  // namespace skarnel::tools
