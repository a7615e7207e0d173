/*
 * Cuts text into lines and lines into blank-separated tokens. What it returns are views, so the
 * text behind them must outlive them.
 */
#include "tools/import/lines.h"

namespace skarnel::tools {

bool Lines::next(std::string_view& line) {
  // "a\n" is one line, since nothing is left after its end; "a\n\n" gives a second, empty one.
  if (rest_.empty()) return false;
  const size_t end = rest_.find('\n');
  line = rest_.substr(0, end);
  rest_ = end == std::string_view::npos ? std::string_view{} : rest_.substr(end + 1);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  ++number_;
  return true;
}

// Counting '\r' as blank keeps stray ones out of the tokens.
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
  return text;
}

std::vector<std::string_view> tokensOf(std::string_view line) {
  std::vector<std::string_view> tokens;
  size_t at = 0;
  while (at < line.size()) {
    while (at < line.size() && isBlank(line[at])) ++at;
    const size_t start = at;
    while (at < line.size() && !isBlank(line[at])) ++at;
    // Blanks at the end of the line leave nothing to take here.
    if (at > start) tokens.push_back(line.substr(start, at - start));
  }
  return tokens;
}

bool isDigits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

}  // namespace skarnel::tools
