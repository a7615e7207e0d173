// The stream's batches read in order, on a thread of their own when asked,
// so that the thread applying the batches only applies them.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

#include "engine/transactions.h"

namespace skarnel {

// Batches a reading thread holds ready at most: enough to keep the applying
// thread fed, few enough to bound the memory they take.
inline constexpr size_t kBatchesReadAhead = 2;

// Reads batches 1..batches with `read` (called in order, on one thread at a
// time) and hands them out in the same order. Ahead, a thread of its own
// reads up to kBatchesReadAhead batches before they are asked for; a read
// that fails is thrown by next() in its batch's turn, and nothing is read
// after it. Not ahead, next() reads in place. Destroying it stops the
// reading thread after the read under way.
class BatchReader {
 public:
  // Borrows `read` (it must outlive the reader).
  BatchReader(const std::function<TransactionBlock()>& read, int64_t batches, bool ahead);
  BatchReader(const BatchReader&) = delete;
  BatchReader& operator=(const BatchReader&) = delete;
  ~BatchReader();

  // The next batch. REQUIRES: fewer than `batches` were taken.
  TransactionBlock next();
  // Waits until every batch was read: after it, `read` is no longer called.
  void finish();

 private:
  struct Slot {
    TransactionBlock block;
    std::exception_ptr failure;
  };
  void readAll(std::stop_token stop);

  const std::function<TransactionBlock()>& read_;
  const int64_t batches_;
  std::mutex mutex_;
  std::condition_variable_any changed_;
  std::deque<Slot> ready_;
  std::jthread thread_;  // last: it stops before the queue goes
};

}  // namespace skarnel
