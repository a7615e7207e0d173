/*
 * Passes batches from a reading thread to the consumer through a queue of at most
 * kBatchesReadAhead slots; one mutex guards it and one condition variable wakes both sides. A read
 * that throws takes a slot like a batch does, which keeps its place in the order. Without the
 * thread, next() calls read_ itself.
 */
#include "engine/stream/batch_reader.h"

#include <utility>

namespace skarnel {

BatchReader::BatchReader(const std::function<TransactionBlock()>& read, int64_t batches, bool ahead)
    : read_(read), batches_(batches) {
  if (ahead && batches > 0) thread_ = std::jthread([this](std::stop_token stop) { readAll(stop); });
}

BatchReader::~BatchReader() {
  if (thread_.joinable()) {
    thread_.request_stop();
    changed_.notify_all();
  }
}

void BatchReader::readAll(std::stop_token stop) {
  for (int64_t b = 1; b <= batches_; ++b) {
    Slot slot;
    try {
      slot.block = read_();
    } catch (...) {
      slot.failure = std::current_exception();
    }
    const bool failed = slot.failure != nullptr;
    std::unique_lock lock(mutex_);
    // A stop request also ends this wait; false means the queue is still full, and the batch just
    // read is dropped.
    if (!changed_.wait(lock, stop, [&] { return ready_.size() < kBatchesReadAhead; })) return;
    ready_.push_back(std::move(slot));
    changed_.notify_all();
    if (failed) return;
  }
}

TransactionBlock BatchReader::next() {
  if (!thread_.joinable()) return read_();
  Slot slot;
  {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return !ready_.empty(); });
    slot = std::move(ready_.front());
    ready_.pop_front();
    changed_.notify_all();
  }
  if (slot.failure) std::rethrow_exception(slot.failure);
  return std::move(slot.block);
}

void BatchReader::finish() {
  if (thread_.joinable()) thread_.join();
}

}  // namespace skarnel
