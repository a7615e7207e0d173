// The output layer: formatted lines to standard output, to "debug.txt", or
// to both (standard output first, then the log).
#pragma once

#include <cstdio>
#include <memory>
#include <string>

namespace skarnel {

struct FileCloser {
  void operator()(std::FILE* f) const {
    if (f != nullptr) std::fclose(f);
  }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

class Log {
 public:
  // Writes to `out` (standard output in the program) and to `debug` (may be
  // null: then the log part of every call is dropped). Borrows both.
  Log(std::FILE* out, std::FILE* debug) : out_(out), debug_(debug) {}

  // printf-style; each writes one fragment.
  [[gnu::format(printf, 2, 3)]] void out(const char* fmt, ...);
  [[gnu::format(printf, 2, 3)]] void debug(const char* fmt, ...);
  [[gnu::format(printf, 2, 3)]] void both(const char* fmt, ...);

  std::FILE* outStream() const { return out_; }

 private:
  std::FILE* out_;
  std::FILE* debug_;
};

}  // namespace skarnel
