// The data set formats that import reads, by name.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace skarnel::tools {

enum class Format {
  kFimi,    // one transaction per line, items separated by blanks
  kSpmf,    // as kFimi, plus metadata lines (#, %, @) and @ITEM=id=name names
  kCsv,     // one basket per line, comma-separated items with RFC 4180 quoting
  kPairs,   // one (transaction, item) row per line, or a table's rows with --tid/--item
  kOnehot,  // a header of item names, then one row of true/false values per transaction
};

// Whether the first line of a csv, pairs or onehot file names the columns.
enum class Header {
  kAuto,  // csv: none; pairs: told from the rows (see readPairs); onehot: yes
  kYes,
  kNo,
};

// How the columns of a file are read: --header, --tid and --item.
struct Layout {
  Header header = Header::kAuto;
  std::vector<std::string> tid;  // the columns that together name the transaction: numbers from 1 or header names
  std::string item;              // the column of the item, as `tid`; both empty: a file of two columns
};

// The lower-case name used on the command line: "fimi", "spmf", "csv", "pairs", "onehot".
const char* formatName(Format format);

// The format of that name; nullopt for any other text.
std::optional<Format> formatNamed(std::string_view name);

}  // namespace skarnel::tools
