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

// What a log over memory has taken, per stream, in the order written: a part
// of the run done ahead of its turn is written out later, in run order.
struct LogBuffer {
  std::string out;
  std::string debug;
};

class Log {
 public:
  // Writes to `out` (standard output in the program) and to `debug` (may be
  // null: then the log part of every call is dropped). Borrows both.
  Log(std::FILE* out, std::FILE* debug) : out_(out), debug_(debug) {}
  // Appends to `buffer` instead (borrowed); outStream() is then null.
  explicit Log(LogBuffer& buffer) : outText_(&buffer.out), debugText_(&buffer.debug) {}

  // printf-style; each writes one fragment.
  [[gnu::format(printf, 2, 3)]] void out(const char* fmt, ...);
  [[gnu::format(printf, 2, 3)]] void debug(const char* fmt, ...);
  [[gnu::format(printf, 2, 3)]] void both(const char* fmt, ...);

  // Writes what `held` took, as if its calls had been made on this log.
  void write(const LogBuffer& held);

  std::FILE* outStream() const { return out_; }

 private:
  std::FILE* out_ = nullptr;
  std::FILE* debug_ = nullptr;
  std::string* outText_ = nullptr;
  std::string* debugText_ = nullptr;
};

}  // namespace skarnel
