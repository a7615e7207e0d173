// A Log over two temporary files, read back as text.
#pragma once

#include <cstdio>
#include <string>

#include "engine/log.h"

namespace skarnel::testing {

class CapturedLog {
 public:
  CapturedLog() : out_(std::tmpfile()), debug_(std::tmpfile()), log_(out_.get(), debug_.get()) {}

  Log& log() { return log_; }
  std::string out() const { return contents(out_.get()); }
  std::string debug() const { return contents(debug_.get()); }

 private:
  static std::string contents(std::FILE* f) {
    std::fflush(f);
    std::rewind(f);
    std::string text;
    char chunk[4096];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) text.append(chunk, n);
    std::fseek(f, 0, SEEK_END);
    return text;
  }

  FilePtr out_;
  FilePtr debug_;
  Log log_;
};

}  // namespace skarnel::testing
