// One line of comma-separated fields, quoted as in RFC 4180.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace skarnel::tools {

struct CsvLine {
  std::vector<std::string> fields;  // in order; "a,,b" has an empty middle field
  std::string fault;                // empty when the line is well formed
};

// Splits `line` (without its line end) at commas. A field in double quotes
// may hold commas, and a quote written twice stands for one; blanks around
// the quotes are ignored. An unquoted field loses its blanks at both ends
// and must hold no quote. A quoted field must close on the same line.
// An empty line gives one empty field. On a fault, `fault` says what is
// wrong and `fields` holds the fields before it.
CsvLine splitCsv(std::string_view line);

// How the columns of a row are separated.
enum class Separator { kComma, kTab, kBlanks };

// A comma when `row` holds one, else a tab when it holds one, else blanks.
Separator separatorOf(std::string_view row);

// The columns of `row`: splitCsv for kComma; for kTab the text between tabs,
// blanks at both ends dropped; for kBlanks the blank-separated tokens.
CsvLine fieldsOf(std::string_view row, Separator separator);

}  // namespace skarnel::tools
