// A stream's transactions cut into whole batches, parsed on a thread of
// their own when asked, so that the thread that applies the batches (and
// writes their snapshots) only applies them.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

#include "engine/transactions.h"
#include "tools/item_names.h"
#include "tools/stream/byte_source.h"
#include "tools/stream/transaction_source.h"

namespace skarnel::tools {

// Batches a parsing thread holds ready at most: enough to keep the applying
// thread fed, few enough that an endless source takes flat memory.
inline constexpr size_t kBatchesParsedAhead = 2;

// What the source gave next, in its order.
struct FeedStep {
  enum class Kind {
    kBatch,  // `batch` holds R transactions
    kIdle,   // the source has nothing ready: answer every batch taken, then call answered()
    kEnd,    // the source ended or a stop came; `batch` holds the unfinished batch
    kFault,  // reading failed (bad data, an unreadable source): `fault`, after the batches before
  };
  Kind kind = Kind::kBatch;
  TransactionBlock batch;
  std::exception_ptr fault;
};

// Reads `source` (whose bytes are `bytes`) to its end in batches of R,
// handing out FeedSteps in the source's order. Ahead, a thread of its own
// parses up to kBatchesParsedAhead batches before they are asked for, and
// waits at each idle moment of the source until the step is answered; not
// ahead, next() parses in place and an idle moment is a kIdle step's answer
// given at once by `idle` (called on the calling thread, inside next(); what
// it throws, next() throws as it stands). Destroying the feed stops its
// thread: at the next batch it would hand out or idle moment it would wait
// at. A stop signal ends the source (ByteSource watches it on any thread).
class BatchFeed {
 public:
  // Borrows `source` and `bytes` (they must outlive the feed); `idle` is
  // used only when not ahead. Sets bytes' idle hook.
  BatchFeed(TransactionSource& source, ByteSource& bytes, int32_t R, bool ahead, std::function<void()> idle);
  BatchFeed(const BatchFeed&) = delete;
  BatchFeed& operator=(const BatchFeed&) = delete;
  ~BatchFeed();

  // The next step; ahead, it waits for the parsing thread. After kEnd or
  // kFault, next() may not be called again.
  FeedStep next();
  // A kIdle step was answered: the parsing thread goes on waiting for bytes.
  void answered();

  // The names by id that the steps handed out so far use (word formats);
  // null in the own format. Read on the calling thread only; it grows in
  // next(), never under a step's use.
  const ItemNames* names() const { return source_.names() != nullptr ? &names_ : nullptr; }
  // Transactions handed out through the last step.
  int64_t taken() const { return taken_; }

 private:
  // What the parsing thread hands over with each step.
  struct Slot {
    FeedStep step;
    ItemNames newNames;  // names given since the step before
    int64_t taken = 0;
  };
  struct Abandoned {};  // thrown on the parsing thread when the feed goes

  TransactionBlock nextEmpty() const;
  Slot slotOf(FeedStep step);
  void parseAll();
  bool hand(Slot slot, bool bounded);
  void waitAnswer();
  FeedStep take(Slot slot);

  TransactionSource& source_;
  const int32_t R_;
  ItemNames names_;         // the calling thread's copy
  size_t namesHanded_ = 0;  // names put in slots so far (parsing side)
  int64_t taken_ = 0;
  TransactionBlock partial_;  // in place: the batch being filled
  bool idleFailed_ = false;   // in place: `idle` threw
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Slot> ready_;
  int64_t idles_ = 0;    // idle steps handed out
  int64_t answers_ = 0;  // and answered
  bool quit_ = false;
  std::thread thread_;  // last: it stops before the queue goes
};

}  // namespace skarnel::tools
