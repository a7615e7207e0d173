/*
 * Translates formats to their command-line names and back; formatNamed compares against
 * formatName, so both directions share one spelling.
 */
#include "tools/import/format.h"

namespace skarnel::tools {

namespace {

// The formats formatNamed tries: one left out here would not be found by its name.
constexpr Format kFormats[] = {Format::kFimi, Format::kSpmf, Format::kCsv, Format::kPairs, Format::kOnehot};

}  // namespace

const char* formatName(Format format) {
  switch (format) {
    case Format::kFimi:
      return "fimi";
    case Format::kSpmf:
      return "spmf";
    case Format::kCsv:
      return "csv";
    case Format::kPairs:
      return "pairs";
    case Format::kOnehot:
      return "onehot";
  }
  return "?";
}

std::optional<Format> formatNamed(std::string_view name) {
  for (Format format : kFormats)
    if (name == formatName(format)) return format;
  return std::nullopt;
}

}  // namespace skarnel::tools
