// A file that lines are appended to, or standard output, each line handed
// to the system at once through the descriptor (no stdio buffer, and a
// write that a signal interrupts is carried on, not failed).
#pragma once

#include <string>
#include <string_view>

#include "engine/base/output.h"

namespace skarnel::tools {

// Opens `path` for appending (created when missing, never emptied); every
// write goes to the file before it returns, whole or with a failure.
// Throws RunError (status 1, on standard error): "<path>: cannot be opened
// for appending: <reason>" and "<path>: write failed: <reason>".
class AppendOutput final : public Output {
 public:
  explicit AppendOutput(const std::string& path);
  // Standard output (borrowed, never closed), named "standard output".
  AppendOutput();
  ~AppendOutput() override;

  void write(std::string_view text) override;
  void flush() override {}
  const std::string& name() const override { return name_; }

 private:
  std::string name_;
  int fd_ = -1;
  bool owned_ = true;
};

}  // namespace skarnel::tools
