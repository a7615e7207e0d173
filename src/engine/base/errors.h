// The one way a run ends early: an exception that carries the exact text to
// print, where to print it, and the exit status. main() catches it.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace skarnel {

// Where main prints a RunError's message.
enum class Channel {
  standardOutput,  // the program's own failure lines
  standardError,   // a failed write: standard output may be the broken file
};

class RunError : public std::runtime_error {
 public:
  // `message` is printed as it stands (it carries its own line end).
  RunError(std::string message, int status, Channel channel = Channel::standardOutput)
      : std::runtime_error(message), message_(std::move(message)), status_(status), channel_(channel) {}

  const std::string& message() const { return message_; }
  int status() const { return status_; }
  Channel channel() const { return channel_; }

 private:
  std::string message_;
  int status_;
  Channel channel_;
};

// Characters of an offending token that a message shows at most.
inline constexpr size_t kShownTokenChars = 80;

// `text` as a message shows it: between single quotes, control bytes as
// \xNN, cut with "..." when the shown text would pass kShownTokenChars.
std::string quotedToken(std::string_view text);

// `text` with every control byte written as \xNN and nothing cut: how a name
// from the data is shown on a terminal or in a title.
std::string escapedControls(std::string_view text);

// "out of memory\n", status 1: what an exhausted allocation ends the run with.
inline constexpr const char* kOutOfMemory = "out of memory\n";

}  // namespace skarnel
