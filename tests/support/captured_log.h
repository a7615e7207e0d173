// A Log over two in-memory outputs, read back as text.
#pragma once

#include <string>

#include "engine/base/log.h"
#include "engine/base/output.h"

namespace skarnel::testing {

class CapturedLog {
 public:
  CapturedLog() : log_(out_, &debug_) {}

  Log& log() { return log_; }
  std::string out() const { return out_.text(); }
  std::string debug() const { return debug_.text(); }

 private:
  BufferOutput out_;
  BufferOutput debug_;
  Log log_;
};

}  // namespace skarnel::testing
