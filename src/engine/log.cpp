#include "engine/log.h"

#include <cstdarg>

namespace skarnel {

namespace {

void writeTo(std::FILE* f, const char* fmt, std::va_list args) {
  if (f != nullptr) std::vfprintf(f, fmt, args);
}

}  // namespace

void Log::out(const char* fmt, ...) {
  std::va_list args;
  va_start(args, fmt);
  writeTo(out_, fmt, args);
  va_end(args);
}

void Log::debug(const char* fmt, ...) {
  std::va_list args;
  va_start(args, fmt);
  writeTo(debug_, fmt, args);
  va_end(args);
}

void Log::both(const char* fmt, ...) {
  std::va_list args;
  va_start(args, fmt);
  std::va_list copy;
  va_copy(copy, args);
  writeTo(out_, fmt, args);
  writeTo(debug_, fmt, copy);
  va_end(copy);
  va_end(args);
}

}  // namespace skarnel
