// The one way a run ends early: an exception that carries the exact text to
// print on standard output and the exit status. main() catches it.
#pragma once

#include <stdexcept>
#include <string>

namespace skarnel {

class RunError : public std::runtime_error {
 public:
  // `message` is printed as it stands (it carries its own line end).
  RunError(std::string message, int status)
      : std::runtime_error(message), message_(std::move(message)), status_(status) {}

  const std::string& message() const { return message_; }
  int status() const { return status_; }

 private:
  std::string message_;
  int status_;
};

// "out of memory\n", status 1: what an exhausted allocation ends the run with.
inline constexpr const char* kOutOfMemory = "out of memory\n";

}  // namespace skarnel
