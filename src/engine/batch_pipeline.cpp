#include "engine/batch_pipeline.h"

#include <deque>
#include <exception>
#include <future>
#include <memory>
#include <optional>
#include <utility>

#include "engine/worker_pool.h"

namespace skarnel {

namespace {

// A batch as made: its lines and either the batch or the failure that ended
// its making.
struct Outcome {
  LogBuffer lines;
  std::optional<PreparedBatch> prepared;
  std::exception_ptr failure;
};

int32_t lastIndexOf(const Params& p, int64_t b) { return static_cast<int32_t>(b * p.R - 1); }

Outcome make(const Params& p, const TransactionBlock& batch, int32_t q) {
  Outcome o;
  Log log(o.lines);
  try {
    o.prepared = prepareBatch(p, batch, q, log);
  } catch (...) {
    o.failure = std::current_exception();
  }
  return o;
}

// Writes the batch's lines, then applies it or throws its failure.
void apply(StreamRun& run, Outcome outcome, Log& log) {
  log.write(outcome.lines);
  if (outcome.failure) std::rethrow_exception(outcome.failure);
  run.applyBatch(std::move(*outcome.prepared));
}

std::future<Outcome> failed(std::exception_ptr failure) {
  std::promise<Outcome> done;
  Outcome o;
  o.failure = std::move(failure);
  done.set_value(std::move(o));
  return done.get_future();
}

// Batches read and handed to the workers, oldest first.
class AheadQueue {
 public:
  AheadQueue(const Params& p, int32_t threads, const NextBatch& next)
      : p_(p), next_(next), limit_(static_cast<size_t>(threads) * kBatchesAheadPerThread), pool_(threads) {}

  // Reads and hands out batches up to `last` while there is room.
  void fill(int64_t last) {
    while (!readFailed_ && queued_ < last && pending_.size() < limit_) submit(++queued_);
  }
  Outcome takeOldest() {
    Outcome o = pending_.front().get();
    pending_.pop_front();
    return o;
  }

 private:
  void submit(int64_t b) {
    TransactionBlock batch;
    try {
      batch = next_();
    } catch (...) {  // thrown when its turn comes, after the batches before it
      pending_.push_back(failed(std::current_exception()));
      readFailed_ = true;
      return;
    }
    auto promise = std::make_shared<std::promise<Outcome>>();
    pending_.push_back(promise->get_future());
    const int32_t q = lastIndexOf(p_, b);
    pool_.submit([this, promise, q, data = std::make_shared<TransactionBlock>(std::move(batch))] {
      promise->set_value(make(p_, *data, q));
    });
  }

  const Params& p_;
  const NextBatch& next_;
  size_t limit_;
  int64_t queued_ = 0;
  bool readFailed_ = false;
  std::deque<std::future<Outcome>> pending_;
  WorkerPool pool_;  // last: its workers stop before the queue goes
};

}  // namespace

void runBatches(StreamRun& run, const Params& p, int64_t batches, int32_t threads,
                const NextBatch& next, Log& log, const BatchApplied& applied) {
  if (threads <= 1) {
    for (int64_t b = 1; b <= batches; ++b) {
      run.processBatch(next(), lastIndexOf(p, b));
      if (applied) applied(b);
    }
    return;
  }
  AheadQueue ahead(p, threads, next);
  for (int64_t b = 1; b <= batches; ++b) {
    ahead.fill(batches);
    apply(run, ahead.takeOldest(), log);
    if (applied) applied(b);
  }
}

}  // namespace skarnel
