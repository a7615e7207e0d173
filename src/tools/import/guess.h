// Telling the format of a data set from its content.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "tools/import/format.h"

namespace skarnel::tools {

struct FormatGuess {
  Format format = Format::kFimi;
  std::string reason;  // what in the content gave it away, for the summary
};

// Looks at the first non-empty lines of `text` (kGuessLines of them) and
// takes, in this order:
// - spmf when a line starts with '#', '%' or '@' (metadata);
// - when a line holds a comma (else a tab), with the lines split there:
//   onehot when the first line is not true/false values and every other has
//   as many columns, all true/false (readOnehot); pairs if every line has
//   two columns; a refusal naming --tid and --item (refuseTable) if there
//   are two lines or more, all of one number of columns, three or more;
//   csv for commas, fimi for tabs otherwise;
// - pairs if there are two lines or more and every one has two blank-
//   separated columns;
// - fimi otherwise (an empty text too).
// Throws RunError (status 1) naming `file` when two lines or more each start
// with their own length: the text is the program's transaction format
// already and needs no import (a forced --format fimi still imports it).
FormatGuess guessFormat(const std::string& file, std::string_view text);

// Number of non-empty lines the guess looks at, and the bytes at the start
// of a file that it is given (enough for 200 lines of 5 KiB).
inline constexpr int kGuessLines = 200;
inline constexpr size_t kGuessBytes = size_t{1} << 20;

}  // namespace skarnel::tools
