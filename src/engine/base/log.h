// The run's log: formatted lines to standard output, to "debug.txt", or to
// both (standard output first, then the log), through the output layer.
#pragma once

#include <string>
#include <string_view>

#include "engine/base/output.h"

namespace skarnel {

class Log {
 public:
  // Writes to `out` (standard output in the program) and to `debug` (may be
  // null: then the log part of every call is dropped). Borrows both. Write
  // failures come from the outputs (RunError). One Log per thread: it formats
  // into a buffer of its own.
  Log(Output& out, Output* debug) : out_(out), debug_(debug) {}
  Log(const Log&) = delete;
  Log& operator=(const Log&) = delete;

  // printf-style; each writes one fragment.
  [[gnu::format(printf, 2, 3)]] void out(const char* fmt, ...);
  [[gnu::format(printf, 2, 3)]] void debug(const char* fmt, ...);
  [[gnu::format(printf, 2, 3)]] void both(const char* fmt, ...);

  // Writes text formatted earlier by a log over memory (a part of the run
  // done ahead of its turn): `outText` to standard output, `debugText` to the log.
  void writeHeld(std::string_view outText, std::string_view debugText);

 private:
  Output& out_;
  Output* debug_;
  std::string scratch_;  // the formatted fragment
};

}  // namespace skarnel
