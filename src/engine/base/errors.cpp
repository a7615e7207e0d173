/*
 * Makes text from outside fit to print: both public functions pass it byte by byte through
 * shownByte, and quotedToken also adds quotes and a length limit.
 */
#include "engine/base/errors.h"

#include <cstdio>

namespace skarnel {

namespace {

bool isControl(unsigned char c) { return c < 0x20 || c == 0x7f; }

// The byte `c` as a message shows it: itself, or \xNN for a control byte.
std::string_view shownByte(char c, char (&piece)[8]) {
  piece[0] = c;
  piece[1] = '\0';
  if (isControl(static_cast<unsigned char>(c)))
    std::snprintf(piece, sizeof piece, "\\x%02x", static_cast<unsigned>(static_cast<unsigned char>(c)));
  // The view points into the caller's buffer, so it holds only until the next call with that
  // buffer.
  return piece;
}

}  // namespace

std::string quotedToken(std::string_view text) {
  std::string shown(1, '\'');
  for (const char c : text) {
    char piece[8];
    const std::string_view add = shownByte(c, piece);
    // The opening quote is not counted. With 79 characters shown, a control byte would add 4 and
    // pass 80, so it is dropped whole and no escape is cut in half.
    if (shown.size() - 1 + add.size() > kShownTokenChars) {
      shown.append("...");
      break;
    }
    shown.append(add);
  }
  shown.push_back('\'');
  return shown;
}

std::string escapedControls(std::string_view text) {
  std::string shown;
  char piece[8];
  for (const char c : text) shown.append(shownByte(c, piece));
  return shown;
}

}  // namespace skarnel
