// The log of parts of one step that run side by side on several threads,
// written as if the parts had run one after another.
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "engine/log.h"
#include "engine/output.h"

namespace skarnel {

// Part k writes straight to the run's log once parts 0..k-1 have ended and
// had their lines written, and holds its lines in memory until then; so the
// log reads as if part 0 ran first, then part 1, and so on, while a part
// whose turn has come holds nothing. A failed part ends the writing: its own
// lines up to the failure are written, none of any part after it.
class OrderedLogs {
 public:
  // `parts` parts writing to `to` (borrowed, written only by the part whose
  // turn it is).
  OrderedLogs(Log& to, size_t parts);
  OrderedLogs(const OrderedLogs&) = delete;
  OrderedLogs& operator=(const OrderedLogs&) = delete;
  ~OrderedLogs();

  // The log of part k, for the one thread that runs it.
  Log& log(size_t k);
  // Part k has written its last line (`failed`: it stopped on a failure).
  // Writes what the parts whose turn comes now hold. Throws the run log's
  // write failures.
  void end(size_t k, bool failed);

 private:
  class Held;
  struct Part;

  Log& to_;
  std::vector<std::unique_ptr<Part>> parts_;
  std::mutex mutex_;             // ends and passes of the turn
  std::atomic<size_t> turn_{0};  // the part that may write; passed on only under mutex_
};

}  // namespace skarnel
