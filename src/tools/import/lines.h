// Lines and blank-separated tokens of an input text, the pieces every
// format reader and the format guess are built from.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace skarnel::tools {

// Lines in order, numbered from 1, each without its line end ("\n" or
// "\r\n"). A last line without a line end counts; a text that ends with a
// line end has no empty line after it. What the format readers take.
class LineSource {
 public:
  virtual ~LineSource() = default;
  // The next line in `line` (valid until the next call); false at the end.
  virtual bool next(std::string_view& line) = 0;
  // Number of the line last returned (0 before the first).
  virtual int64_t number() const = 0;
};

// The lines of a text held in memory; views point into the text.
class Lines final : public LineSource {
 public:
  explicit Lines(std::string_view text) : rest_(text) {}

  bool next(std::string_view& line) override;
  int64_t number() const override { return number_; }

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
