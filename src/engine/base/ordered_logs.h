// The lines of the writers of one step that run side by side on several
// threads, written as if the writers had run one after another.
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/log.h"
#include "engine/base/output.h"

namespace skarnel {

// Writer k writes straight to the run's log once writers 0..k-1 have ended and
// had their lines written, and holds its lines in memory until then; so the
// log reads as if writer 0 ran first, then writer 1, and so on, while a writer
// whose turn has come holds nothing. A failed writer ends the writing: its own
// lines up to the failure are written, none of any writer after it.
class OrderedLogs {
 public:
  // `writers` writers writing to `to` (borrowed, written only by the writer whose
  // turn it is).
  OrderedLogs(Log& to, size_t writers);
  OrderedLogs(const OrderedLogs&) = delete;
  OrderedLogs& operator=(const OrderedLogs&) = delete;
  ~OrderedLogs();

  // The log of writer k, for the one thread that runs it.
  Log& log(size_t k);
  // Writer k has written its last line (`failed`: it stopped on a failure).
  // Writes what the writers whose turn comes now hold. Throws the run log's
  // write failures.
  void end(size_t k, bool failed);

 private:
  class Held;
  struct Writer;

  Log& to_;
  std::vector<std::unique_ptr<Writer>> writers_;
  std::mutex mutex_;             // ends and passes of the turn
  std::atomic<size_t> turn_{0};  // the writer that may write; passed on only under mutex_
};

}  // namespace skarnel
