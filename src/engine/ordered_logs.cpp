#include "engine/ordered_logs.h"

#include <utility>

namespace skarnel {

// One stream (standard output or the log file) of one part: held in memory
// until the part's turn, then written through.
class OrderedLogs::Held final : public Output {
 public:
  Held(OrderedLogs& logs, size_t part, bool toDebug) : logs_(logs), part_(part), toDebug_(toDebug) {}

  void write(std::string_view text) override {
    if (!live_ && logs_.turn_.load(std::memory_order_acquire) == part_) {
      release();
      live_ = true;
    }
    if (live_)
      pass(text);
    else
      held_.append(text);
  }
  void flush() override {}
  const std::string& name() const override { return name_; }

  // Writes what is held to the run's log; only in the part's turn.
  void release() {
    if (held_.empty()) return;
    pass(held_);
    std::string().swap(held_);
  }

 private:
  void pass(std::string_view text) {
    if (toDebug_)
      logs_.to_.writeHeld({}, text);
    else
      logs_.to_.writeHeld(text, {});
  }

  OrderedLogs& logs_;
  size_t part_;
  bool toDebug_;
  bool live_ = false;  // the turn came while the part was writing
  std::string held_;
  std::string name_ = "held log";
};

struct OrderedLogs::Part {
  Part(OrderedLogs& logs, size_t k) : out(logs, k, false), debug(logs, k, true), log(out, &debug) {}

  Held out;
  Held debug;
  Log log;
  bool ended = false;
  bool failed = false;
};

OrderedLogs::OrderedLogs(Log& to, size_t parts) : to_(to) {
  parts_.reserve(parts);
  for (size_t k = 0; k < parts; ++k) parts_.push_back(std::make_unique<Part>(*this, k));
}

OrderedLogs::~OrderedLogs() = default;

Log& OrderedLogs::log(size_t k) { return parts_[k]->log; }

void OrderedLogs::end(size_t k, bool failed) {
  const std::lock_guard lock(mutex_);
  parts_[k]->ended = true;
  parts_[k]->failed = failed;
  // An ended part writes no more: whoever holds the lock may write its lines.
  for (size_t t = turn_.load(std::memory_order_relaxed); t < parts_.size() && parts_[t]->ended;) {
    Part& part = *parts_[t];
    part.out.release();
    part.debug.release();
    if (part.failed) return;  // the turn stays with it: no later part is written
    turn_.store(++t, std::memory_order_release);
  }
}

}  // namespace skarnel
