// The bytes of a stream's source as they come: standard input, a file, a
// named pipe, or a file still being written (followed, as `tail -f` does).
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>

#include "tools/stream/stop_signals.h"

namespace skarnel::tools {

// The name that reads standard input.
inline constexpr const char* kStandardInputName = "-";

// How long a followed file is left alone before it is looked at again once
// all of it was read: short enough that a line appended is taken at once as
// a person sees it, long enough to cost nothing while the file is quiet.
inline constexpr std::chrono::milliseconds kFollowPause{100};

// Reads one source through its descriptor, never through stdio. Every wait
// (a silent pipe, a followed file at its end) also watches `stop`, so a stop
// signal ends the wait at once.
class ByteSource {
 public:
  // Opens `path` ("-": standard input, borrowed, never closed). A named
  // pipe waits here for its writer, or for a stop. Throws RunError (status
  // 1) "<path>: cannot be opened: <reason>". `stop` is borrowed.
  ByteSource(const std::string& path, bool follow, const StopSignals& stop);
  ByteSource(const ByteSource&) = delete;
  ByteSource& operator=(const ByteSource&) = delete;
  ~ByteSource();

  // Called each time the source has nothing ready, before the wait: the
  // moment to finish work held back for speed.
  void onIdle(std::function<void()> idle) { idle_ = std::move(idle); }

  // Up to `size` bytes, what the source has ready, waiting when it has
  // none; 0 at the end: the source ended (never, when followed) or a stop
  // came. Throws RunError "<name>: cannot be read: <reason>".
  size_t read(char* to, size_t size);

  // True once a stop came.
  bool stopped() const { return stop_.requested(); }
  // "standard input" or the path, for messages.
  const std::string& name() const { return name_; }

 private:
  bool waitReady();
  bool pause();

  std::string name_;
  int fd_ = -1;
  bool owned_ = false;
  bool follow_ = false;
  const StopSignals& stop_;
  std::function<void()> idle_;
};

}  // namespace skarnel::tools
