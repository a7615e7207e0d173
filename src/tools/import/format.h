// The data set formats that import reads, by name.
#pragma once

#include <optional>
#include <string_view>

namespace skarnel::tools {

enum class Format {
  kFimi,   // one transaction per line, items separated by blanks
  kSpmf,   // as kFimi, plus metadata lines (#, %, @) and @ITEM=id=name names
  kCsv,    // one basket per line, comma-separated items with RFC 4180 quoting
  kPairs,  // one (transaction, item) row per line
};

// The lower-case name used on the command line: "fimi", "spmf", "csv", "pairs".
const char* formatName(Format format);

// The format of that name; nullopt for any other text.
std::optional<Format> formatNamed(std::string_view name);

}  // namespace skarnel::tools
