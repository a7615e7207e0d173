/*
 * Settles an import's format by running tests over a sample of lines until one returns a format
 * with its reason, or throws. Metadata is tested first, then separators, then token counts for
 * blank-separated text. One sample can pass several tests, so their order is part of the result.
 * The sample holds views into the caller's text, and the number of its first line is carried along
 * for the refusal of a table.
 */
#include "tools/import/guess.h"

#include <algorithm>
#include <charconv>
#include <vector>

#include "engine/base/errors.h"
#include "tools/import/csv_fields.h"
#include "tools/import/lines.h"
#include "tools/import/readers.h"

namespace skarnel::tools {

namespace {

// The first non-empty lines; `firstLine` the number of the first of them.
std::vector<std::string_view> sampleLines(std::string_view text, int64_t& firstLine) {
  std::vector<std::string_view> sample;
  Lines lines(text);
  std::string_view line;
  while (static_cast<int>(sample.size()) < kGuessLines && lines.next(line)) {
    if (trimmed(line).empty()) continue;
    // The number counts skipped blank lines too: after two blank lines it is 3. Without any
    // non-empty line `firstLine` keeps the caller's value.
    if (sample.empty()) firstLine = lines.number();
    sample.push_back(line);
  }
  return sample;
}

template <typename Test>
bool anyLine(const std::vector<std::string_view>& sample, Test test) {
  return std::any_of(sample.begin(), sample.end(), test);
}

// True for an empty sample, which is why guessFormat also asks for two lines.
template <typename Test>
bool everyLine(const std::vector<std::string_view>& sample, Test test) {
  return std::all_of(sample.begin(), sample.end(), test);
}

bool holds(std::string_view line, char c) { return line.find(c) != std::string_view::npos; }

// True when the line's first token is the number of tokens after it.
bool startsWithItsLength(std::string_view line) {
  // "3 7 8 9" has four tokens and length 3, and 3 + 1 == 4. A number too large for size_t makes
  // from_chars report an error, so it is no length.
  const std::vector<std::string_view> tokens = tokensOf(line);
  if (tokens.empty() || !isDigits(tokens[0])) return false;
  size_t length = 0;
  const auto [end, error] = std::from_chars(tokens[0].data(), tokens[0].data() + tokens[0].size(), length);
  return error == std::errc() && length + 1 == tokens.size();
}

[[noreturn]] void rejectOwnFormat(const std::string& file) {
  throw RunError(file +
                     ": every line starts with its own length: this is the program's transaction format "
                     "already, which needs no import (run it with a configSample.txt, or give --format fimi "
                     "to import it anyway)\n",
                 1);
}

bool allTruths(const std::vector<std::string>& fields, size_t from) {
  return std::all_of(fields.begin() + static_cast<std::ptrdiff_t>(from), fields.end(),
                     [](const std::string& f) { return truthOf(f).has_value(); });
}

// A header that is not itself true/false values, then rows of as many
// columns, all true/false (but for an index column under an empty name).
bool isOnehot(const std::vector<std::vector<std::string>>& rows) {
  if (rows.size() < 2 || rows[0].size() < 2 || allTruths(rows[0], 0)) return false;
  // For ",milk,bread" over "17,1,0" the check starts at column 1, so the index 17 does no harm.
  const size_t from = rows[0][0].empty() ? 1 : 0;
  return std::all_of(rows.begin() + 1, rows.end(), [&](const std::vector<std::string>& row) {
    // The size test goes first: it keeps `from` within the row.
    return row.size() == rows[0].size() && allTruths(row, from);
  });
}

FormatGuess guessSeparated(const std::string& file, const std::vector<std::string_view>& sample, int64_t firstLine) {
  // One comma anywhere in the sample has every line split at commas, and tabs then separate
  // nothing.
  const bool comma = anyLine(sample, [](std::string_view l) { return holds(l, ','); });
  const char* kind = comma ? "comma" : "tab";
  std::vector<std::vector<std::string>> rows;
  for (std::string_view line : sample)
    rows.push_back(fieldsOf(line, comma ? Separator::kComma : Separator::kTab).fields);
  // Must come before the column counts: a true/false table of two columns would pass as pairs, and
  // a wider one would be refused.
  if (isOnehot(rows))
    return {Format::kOnehot, std::string("a header, then rows of true/false values (") + kind + "-separated)"};
  const auto columns = [&](size_t n) {
    return std::all_of(rows.begin(), rows.end(), [n](const std::vector<std::string>& row) { return row.size() == n; });
  };
  if (columns(2)) return {Format::kPairs, std::string("every line has two ") + kind + "-separated columns"};
  // A single line "a,b,c" is no table yet and goes on to csv, while a single "a,b" was already
  // taken as pairs above.
  if (rows.size() >= 2 && rows[0].size() >= 3 && columns(rows[0].size())) refuseTable(file, firstLine, rows[0]);
  if (comma) return {Format::kCsv, "lines of comma-separated items"};
  return {Format::kFimi, "lines of items separated by blanks"};
}

}  // namespace

FormatGuess guessFormat(const std::string& file, std::string_view text) {
  int64_t firstLine = 1;
  const std::vector<std::string_view> sample = sampleLines(text, firstLine);
  if (anyLine(sample, isSpmfMetadata)) return {Format::kSpmf, "metadata lines starting with #, % or @"};
  if (anyLine(sample, [](std::string_view l) { return holds(l, ',') || holds(l, '\t'); }))
    return guessSeparated(file, sample, firstLine);
  // Must come before the pairs test: "1 5" and "1 9" have two tokens each, but also start with
  // their length.
  if (sample.size() >= 2 && everyLine(sample, startsWithItsLength)) rejectOwnFormat(file);
  if (sample.size() >= 2 && everyLine(sample, [](std::string_view l) { return tokensOf(l).size() == 2; }))
    return {Format::kPairs, "every line has two blank-separated columns"};
  return {Format::kFimi, "lines of items separated by blanks"};
}

}  // namespace skarnel::tools
