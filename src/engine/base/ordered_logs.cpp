#include "engine/base/ordered_logs.h"

#include <utility>

namespace skarnel {

// One stream (standard output or the log file) of one writer: held in memory
// until the writer's turn, then written through.
class OrderedLogs::Held final : public Output {
 public:
  Held(OrderedLogs& logs, size_t writer, bool toDebug) : logs_(logs), writer_(writer), toDebug_(toDebug) {}

  void write(std::string_view text) override {
    if (!live_ && logs_.turn_.load(std::memory_order_acquire) == writer_) {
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

  // Writes what is held to the run's log; only in the writer's turn.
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
  size_t writer_;
  bool toDebug_;
  bool live_ = false;  // the turn came while the writer was writing
  std::string held_;
  std::string name_ = "held log";
};

struct OrderedLogs::Writer {
  Writer(OrderedLogs& logs, size_t k) : out(logs, k, false), debug(logs, k, true), log(out, &debug) {}

  Held out;
  Held debug;
  Log log;
  bool ended = false;
  bool failed = false;
};

OrderedLogs::OrderedLogs(Log& to, size_t writers) : to_(to) {
  writers_.reserve(writers);
  for (size_t k = 0; k < writers; ++k) writers_.push_back(std::make_unique<Writer>(*this, k));
}

OrderedLogs::~OrderedLogs() = default;

Log& OrderedLogs::log(size_t k) { return writers_[k]->log; }

void OrderedLogs::end(size_t k, bool failed) {
  const std::lock_guard lock(mutex_);
  writers_[k]->ended = true;
  writers_[k]->failed = failed;
  // An ended writer writes no more: whoever holds the lock may write its lines.
  for (size_t t = turn_.load(std::memory_order_relaxed); t < writers_.size() && writers_[t]->ended;) {
    Writer& writer = *writers_[t];
    writer.out.release();
    writer.debug.release();
    if (writer.failed) return;  // the turn stays with it: no later writer is written
    turn_.store(++t, std::memory_order_release);
  }
}

}  // namespace skarnel
