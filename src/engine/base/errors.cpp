#include "engine/base/errors.h"

#include <cstdio>

namespace skarnel {

namespace {

bool isControl(unsigned char c) { return c < 0x20 || c == 0x7f; }

}  // namespace

std::string quotedToken(std::string_view text) {
  std::string shown(1, '\'');
  for (const char c : text) {
    char piece[8] = {c, '\0'};
    if (isControl(static_cast<unsigned char>(c)))
      std::snprintf(piece, sizeof piece, "\\x%02x", static_cast<unsigned>(static_cast<unsigned char>(c)));
    const std::string_view add(piece);
    if (shown.size() - 1 + add.size() > kShownTokenChars) {
      shown.append("...");
      break;
    }
    shown.append(add);
  }
  shown.push_back('\'');
  return shown;
}

}  // namespace skarnel
