/*
 * Each printf-style call formats into the one scratch buffer and passes the view on before
 * returning, since the next call overwrites that text. Fragments go out as given, with no newline
 * added.
 */
#include "engine/base/log.h"

#include <cstdarg>

namespace skarnel {

void Log::out(const char* fmt, ...) {
  std::va_list args;
  va_start(args, fmt);
  const std::string_view text = formatInto(scratch_, fmt, args);
  va_end(args);
  out_.write(text);
}

void Log::debug(const char* fmt, ...) {
  if (debug_ == nullptr) return;
  std::va_list args;
  va_start(args, fmt);
  const std::string_view text = formatInto(scratch_, fmt, args);
  va_end(args);
  debug_->write(text);
}

void Log::both(const char* fmt, ...) {
  std::va_list args;
  va_start(args, fmt);
  const std::string_view text = formatInto(scratch_, fmt, args);
  va_end(args);
  // When this write throws, the debug output never gets the fragment.
  out_.write(text);
  if (debug_ != nullptr) debug_->write(text);
}

void Log::writeHeld(std::string_view outText, std::string_view debugText) {
  out_.write(outText);
  if (debug_ != nullptr) debug_->write(debugText);
}

}  // namespace skarnel
