/*
 * Formats printf-style text into a stdio file or onto the end of a string, chosen per stream by
 * which pointer is set.
 */
#include "engine/log.h"

#include <cstdarg>

namespace skarnel {

namespace {

void appendTo(std::string& text, const char* fmt, std::va_list args) {
  std::va_list copy;
  // args can be walked only once, and long text needs a second pass.
  va_copy(copy, args);
  char small[256];
  const int n = std::vsnprintf(small, sizeof small, fmt, copy);
  va_end(copy);
  if (n < 0) return;
  // n leaves out the NUL: 255 characters fit, 256 were cut short and are formatted again.
  if (static_cast<size_t>(n) < sizeof small) {
    text.append(small, static_cast<size_t>(n));
    return;
  }
  const size_t at = text.size();
  // The extra char takes vsnprintf's NUL; the last resize drops it.
  text.resize(at + static_cast<size_t>(n) + 1);
  std::vsnprintf(text.data() + at, static_cast<size_t>(n) + 1, fmt, args);
  text.resize(at + static_cast<size_t>(n));
}

void writeTo(std::FILE* f, std::string* text, const char* fmt, std::va_list args) {
  // The file wins over the string; with both null the text is dropped.
  if (f != nullptr)
    std::vfprintf(f, fmt, args);
  else if (text != nullptr)
    appendTo(*text, fmt, args);
}

void writeText(std::FILE* f, std::string* text, const std::string& held) {
  if (f != nullptr)
    std::fwrite(held.data(), 1, held.size(), f);
  else if (text != nullptr)
    text->append(held);
}

}  // namespace

void Log::out(const char* fmt, ...) {
  std::va_list args;
  va_start(args, fmt);
  writeTo(out_, outText_, fmt, args);
  va_end(args);
}

void Log::debug(const char* fmt, ...) {
  std::va_list args;
  va_start(args, fmt);
  writeTo(debug_, debugText_, fmt, args);
  va_end(args);
}

void Log::both(const char* fmt, ...) {
  std::va_list args;
  va_start(args, fmt);
  std::va_list copy;
  // Copied before the first writeTo, which may use up args.
  va_copy(copy, args);
  writeTo(out_, outText_, fmt, args);
  writeTo(debug_, debugText_, fmt, copy);
  va_end(copy);
  va_end(args);
}

void Log::write(const LogBuffer& held) {
  // Held text is already formatted, so a '%' in it is written as it stands.
  writeText(out_, outText_, held.out);
  writeText(debug_, debugText_, held.debug);
}

}  // namespace skarnel
