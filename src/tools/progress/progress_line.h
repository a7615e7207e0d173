// A progress display on one line of a terminal: redrawn in place, cleared at
// the end, and the texts it shows for a run and for a sweep.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

#include "engine/stream/run_result.h"

namespace skarnel::progress {

// What the user asked for: --progress (On), --no-progress (Off), neither (Auto).
enum class Mode { Auto, On, Off };

// Whether to draw on `stream`: On always, Off never, Auto when `stream` is a
// terminal and, if `outputIsBusy`, standard output is not one (a program that
// prints as it goes would break the line up).
bool wanted(Mode mode, std::FILE* stream, bool outputIsBusy);

// "0:07", "12:34", "1:02:03" for whole seconds; "-" for a negative or
// non-finite time.
std::string clockText(double seconds);

// "812 KB", "45.3 MB", "1.2 GB" (powers of 1024).
std::string bytesText(uint64_t bytes);

// "batch 3 of 10 | 41,000 tx/s | elapsed 0:02 | left 0:05 | peak 45.3 MB";
// after the last batch it says that the final window is being mined.
std::string batchLine(const BatchProgress& progress, uint64_t peakBytes);

// Where a sweep stands.
struct SweepProgress {
  int64_t done = 0;     // runs finished, failed ones included
  int64_t failed = 0;   // of those, the failed ones
  int64_t running = 0;  // runs under way
  int64_t total = 0;    // runs of the sweep
  double wallSeconds = 0;
};

// "sweep: 3/8 done, 1 failed, 4 running | 0:12 so far, 0:20 left | peak
// 45.3 MB/run"; the time left is estimated once a run has finished. At most
// kSweepLineWidth characters: parts that would pass it are left out whole,
// the last first, so that no figure loses its unit.
inline constexpr size_t kSweepLineWidth = 79;
std::string sweepLine(const SweepProgress& progress, uint64_t peakRunBytes);

// One line redrawn in place on `stream` with a carriage return, cut to the
// terminal's width so that it never wraps. A line built with nullptr draws
// nothing. The destructor clears whatever is shown, so a failure that
// unwinds past it leaves no stale line.
class Line {
 public:
  explicit Line(std::FILE* stream);
  ~Line();
  Line(const Line&) = delete;
  Line& operator=(const Line&) = delete;

  bool active() const { return stream_ != nullptr; }
  // True when a redraw is due: the first one, then at most ten a second.
  bool due() const;
  // Replaces the shown text with `text` (a single line).
  void show(const std::string& text);
  // Blanks the line and returns the cursor to its start; nothing when blank.
  void clear();

 private:
  std::FILE* stream_;
  size_t shown_ = 0;  // characters on the line now
  bool drawn_ = false;
  std::chrono::steady_clock::time_point last_;
};

// A per-batch callback for RunOptions::onBatch that redraws `line` with the
// batch line when a redraw is due and after the last batch. Borrows `line`.
std::function<void(const BatchProgress&)> batchDrawer(Line& line);

}  // namespace skarnel::progress
