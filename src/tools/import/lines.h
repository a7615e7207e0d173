// Lines and blank-separated tokens of an input text, the pieces every
// format reader and the format guess are built from.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace skarnel::tools {

// The lines of a text in order, numbered from 1, each without its line end
// ("\n" or "\r\n"). A last line without a line end counts; a text that ends
// with a line end has no empty line after it. Views point into the text.
class Lines {
 public:
  explicit Lines(std::string_view text) : rest_(text) {}

  // The next line in `line`; false when the text is used up.
  bool next(std::string_view& line);

  // Number of the line last returned (0 before the first).
  int64_t number() const { return number_; }

 private:
  std::string_view rest_;
  int64_t number_ = 0;
};

// True for the blanks that separate tokens: space, tab, CR, vertical tab, form feed.
bool isBlank(char c);

// `text` without the blanks at either end.
std::string_view trimmed(std::string_view text);

// The blank-separated tokens of `line`, in order (views into it).
std::vector<std::string_view> tokensOf(std::string_view line);

// True when `text` is a decimal integer: digits, at least one, nothing else.
bool isDigits(std::string_view text);

}  // namespace skarnel::tools
