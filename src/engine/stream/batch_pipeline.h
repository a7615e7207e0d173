// The stream's batch loop on several threads: batches are made ahead
// (prepareBatch) on worker threads and applied to the window strictly in
// batch order, so that everything written comes out as from one thread.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "engine/base/log.h"
#include "engine/base/worker_pool.h"
#include "engine/stream/stream_run.h"
#include "engine/stream/stream_settings.h"
#include "engine/transactions.h"

namespace skarnel {

// Batches made ahead per worker thread, at most: enough to keep every worker
// busy while the window takes one, few enough to bound the memory held.
inline constexpr int32_t kBatchesAheadPerThread = 2;
// Batches read and made ahead at once, at most, whatever the thread count:
// each holds its miner run's memory until the window takes it, and the
// window, which takes them one at a time, is kept fed by a few. The workers
// this leaves free help the window update. On 15 cores ten mined the
// ten batches of kosarak36k in one round where six took two (whole run 83 ->
// 59 ms) and raised the rate of T10I4D100K x 10 by a fifth, for 10-25 % more
// memory; fifteen were slower than ten (the workers then take every core
// and the applying thread waits for one).
inline constexpr int32_t kMaxBatchesAhead = 10;
// While the window waits for its oldest batch and a worker stands idle (it
// made a later batch first), that many more batches per worker may be taken
// to keep it busy: the thread count stays, and a window that keeps up with
// its workers never holds more than the usual few.
inline constexpr int32_t kExtraBatchesPerWorker = 1;

// Called on the applying thread after batch b (from 1) was applied.
using BatchApplied = std::function<void(int64_t b)>;

// A batch as made ahead: its lines and the batch made, or the failure that
// ended its making, with the batch to make again in its turn.
struct BatchOutcome {
  std::string out;              // what the making wrote to standard output
  std::string debug;            // and to the log
  size_t outBeforeMiner = 0;    // their lengths when the miner run was about
  size_t debugBeforeMiner = 0;  // to re-read the configuration
  std::optional<PreparedBatch> prepared;
  std::exception_ptr failure;
  std::shared_ptr<const TransactionBlock> batch;
  int32_t q = 0;
  std::exception_ptr readFailure;  // the batch could not be read: thrown in its turn
};

// Reads a batch where it is made (on a worker, ahead of its turn).
using BatchSource = std::function<TransactionBlock()>;

// Feeds batches to a window: batch b (from 1, in the order given) is made
// with prepareBatch (its last transaction is b x R - 1) and applied with
// run.applyBatch after the lines its making logged are written to `log`.
// With threads > 1 up to kBatchesAheadPerThread x threads batches, and never
// more than kMaxBatchesAhead, are made ahead on min(threads,
// kMaxBatchesAhead) workers, which also update the window's sizes side by
// side with the calling thread (StreamRun::applyBatch); while the oldest is
// not made and a worker is idle, up to kExtraBatchesPerWorker x workers more
// are taken, one at a time; with one thread each batch is made and applied
// when it is given, on the calling thread, and no other thread is started.
// Either way the output is byte for byte that of run.processBatch on each
// batch in turn, and a failure (a miner run, exhausted memory) is thrown
// after every batch before it was applied and the failing batch's own lines
// up to the failure were written: a batch made ahead has the configuration
// read again in its turn, and one whose making failed is made again in its
// turn on the calling thread. After a failure it may only be destroyed.
// One thread at a time may call it.
class BatchPipeline {
 public:
  // Borrows all but `applied`.
  BatchPipeline(StreamRun& run, const BatchSettings& settings, int32_t threads, Log& log, BatchApplied applied = {});
  BatchPipeline(const BatchPipeline&) = delete;
  BatchPipeline& operator=(const BatchPipeline&) = delete;
  ~BatchPipeline();

  // Takes the next batch (R transactions). With several threads it is made
  // ahead, and the oldest batches are applied while too many wait (the call
  // returns early, to take one more, when a worker would stand idle).
  void submit(std::shared_ptr<const TransactionBlock> batch);
  // The same for the batch that `read` gives, called where the batch is
  // made: on a worker with several threads, here with one. What it throws is
  // thrown in the batch's turn, as a failure of its making.
  void submitRead(BatchSource read);
  // Applies every batch taken and not applied yet.
  void drain();

  int64_t submitted() const { return submitted_; }
  int64_t applied() const { return applied_; }

 private:
  // How many makings wait for a worker and how many run, told to the
  // applying thread as each one ends.
  struct Makings {
    std::mutex mutex;
    std::condition_variable ended;
    int32_t queued = 0;
    int32_t running = 0;
  };

  void queue(std::function<BatchOutcome()> making);
  // Waits until the oldest batch is made (true) or, when `mayTakeMore`, no
  // making waits and a worker has none (false).
  bool awaitOldestOrIdleWorker(bool mayTakeMore);
  void applyOldest();
  void applied(int64_t b);

  StreamRun& run_;
  const BatchSettings& settings_;
  Log& log_;
  BatchApplied onApplied_;
  size_t limit_ = 0;    // batches made ahead at once; 0: none, one thread
  size_t stretch_ = 0;  // and at most, to keep an idle worker busy
  int64_t submitted_ = 0;
  int64_t applied_ = 0;
  std::deque<std::future<BatchOutcome>> pending_;
  std::shared_ptr<Makings> makings_ = std::make_shared<Makings>();  // shared with the makings queued
  std::unique_ptr<WorkerPool> pool_;                                // last: its workers stop before the queue goes
};

// The configuration read again as a miner run reads it, in the run's turn:
// a run made ahead may have read it before an edit that one thread would
// see. Throws the errors that reading would.
void checkConfigurationInTurn(const BatchSettings& settings);

// Reads the next batch of the stream; called on the applying thread, in order.
using NextBatch = std::function<TransactionBlock()>;

// Runs batches 1..batches through a BatchPipeline, reading each with `next`:
// a failed read is thrown in its batch's turn, after the batches before it
// were applied (their failures first).
void runBatches(StreamRun& run, const BatchSettings& settings, int64_t batches, int32_t threads, const NextBatch& next,
                Log& log, const BatchApplied& applied);

}  // namespace skarnel
