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

std::vector<std::string_view> sampleLines(std::string_view text) {
  std::vector<std::string_view> sample;
  Lines lines(text);
  std::string_view line;
  while (static_cast<int>(sample.size()) < kGuessLines && lines.next(line))
    if (!trimmed(line).empty()) sample.push_back(line);
  return sample;
}

template <typename Test>
bool anyLine(const std::vector<std::string_view>& sample, Test test) {
  return std::any_of(sample.begin(), sample.end(), test);
}

template <typename Test>
bool everyLine(const std::vector<std::string_view>& sample, Test test) {
  return std::all_of(sample.begin(), sample.end(), test);
}

bool holds(std::string_view line, char c) { return line.find(c) != std::string_view::npos; }

size_t tabColumns(std::string_view line) { return static_cast<size_t>(std::count(line.begin(), line.end(), '\t')) + 1; }

// True when the line's first token is the number of tokens after it.
bool startsWithItsLength(std::string_view line) {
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

FormatGuess guessSeparated(const std::vector<std::string_view>& sample) {
  if (anyLine(sample, [](std::string_view l) { return holds(l, ','); })) {
    if (everyLine(sample, [](std::string_view l) { return splitCsv(l).fields.size() == 2; }))
      return {Format::kPairs, "every line has two comma-separated columns"};
    return {Format::kCsv, "lines of comma-separated items"};
  }
  if (everyLine(sample, [](std::string_view l) { return tabColumns(l) == 2; }))
    return {Format::kPairs, "every line has two tab-separated columns"};
  return {Format::kFimi, "lines of items separated by blanks"};
}

}  // namespace

FormatGuess guessFormat(const std::string& file, std::string_view text) {
  const std::vector<std::string_view> sample = sampleLines(text);
  if (anyLine(sample, isSpmfMetadata)) return {Format::kSpmf, "metadata lines starting with #, % or @"};
  if (anyLine(sample, [](std::string_view l) { return holds(l, ',') || holds(l, '\t'); }))
    return guessSeparated(sample);
  if (sample.size() >= 2 && everyLine(sample, startsWithItsLength)) rejectOwnFormat(file);
  if (sample.size() >= 2 && everyLine(sample, [](std::string_view l) { return tokensOf(l).size() == 2; }))
    return {Format::kPairs, "every line has two blank-separated columns"};
  return {Format::kFimi, "lines of items separated by blanks"};
}

}  // namespace skarnel::tools
