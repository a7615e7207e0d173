#include "engine/stream/batch_pipeline.h"

#include <algorithm>
#include <deque>
#include <exception>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "engine/base/output.h"
#include "engine/base/worker_pool.h"
#include "engine/miner/bomo.h"

namespace skarnel {

namespace {

// A batch as made ahead: its lines and the batch made, or the failure that
// ended its making, with the batch to make again in its turn. A read that
// failed holds only its failure.
struct Outcome {
  std::string out;              // what the making wrote to standard output
  std::string debug;            // and to the log
  size_t outBeforeMiner = 0;    // their lengths when the miner run was about
  size_t debugBeforeMiner = 0;  // to re-read the configuration
  std::optional<PreparedBatch> prepared;
  std::exception_ptr failure;
  std::shared_ptr<const TransactionBlock> batch;  // null for a failed read
  int32_t q = 0;
};

int32_t lastIndexOf(const Params& p, int64_t b) { return static_cast<int32_t>(b * p.R - 1); }

Outcome make(const Params& p, std::shared_ptr<const TransactionBlock> batch, int32_t q) {
  Outcome o;
  o.batch = std::move(batch);
  o.q = q;
  BufferOutput out;
  BufferOutput debug;
  Log log(out, &debug);
  const auto beforeMinerRun = [&] {
    o.outBeforeMiner = out.text().size();
    o.debugBeforeMiner = debug.text().size();
  };
  try {
    o.prepared = prepareBatch(p, *o.batch, q, log, beforeMinerRun);
  } catch (...) {
    o.failure = std::current_exception();
  }
  o.out = out.text();
  o.debug = debug.text();
  return o;
}

// The configuration as the batch's miner run re-reads it in its turn: made
// ahead, the run may have read it before an edit that one thread would see.
void checkConfigurationInTurn(const Params& p) { input(MinerConfigSource(p), 1, p.noOfItem); }

// Writes the batch's lines and applies it, reading the configuration again
// where its miner run read it. A batch whose making failed is made again
// here, in its turn, as one thread makes it: a failure that depends on the
// moment (an edited configuration, exhausted memory) then comes, or not,
// exactly as it would. A failed read is thrown.
void apply(StreamRun& run, const Params& p, Outcome outcome, Log& log, WorkerPool& helpers) {
  if (!outcome.batch) std::rethrow_exception(outcome.failure);
  if (outcome.failure) {
    const std::shared_ptr<const TransactionBlock> batch = std::move(outcome.batch);
    const int32_t q = outcome.q;
    outcome = {};  // what the first making holds goes before the second
    run.processBatch(*batch, q);
    return;
  }
  const std::string_view out(outcome.out);
  const std::string_view debug(outcome.debug);
  log.writeHeld(out.substr(0, outcome.outBeforeMiner), debug.substr(0, outcome.debugBeforeMiner));
  checkConfigurationInTurn(p);
  log.writeHeld(out.substr(outcome.outBeforeMiner), debug.substr(outcome.debugBeforeMiner));
  run.applyBatch(std::move(*outcome.prepared), &helpers);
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
      : p_(p),
        next_(next),
        limit_(static_cast<size_t>(std::min(threads * kBatchesAheadPerThread, kMaxBatchesAhead))),
        pool_(std::min(threads, kMaxBatchesAhead)) {}

  // Reads and hands out batches up to `last` while there is room.
  void fill(int64_t last) {
    while (!readFailed_ && queued_ < last && pending_.size() < limit_) submit(++queued_);
  }
  // The workers, also for the window update (ahead of the batches queued).
  WorkerPool& pool() { return pool_; }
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
    pool_.submit([this, promise, q, data = std::make_shared<const TransactionBlock>(std::move(batch))] {
      promise->set_value(make(p_, data, q));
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

void runBatches(StreamRun& run, const Params& p, int64_t batches, int32_t threads, const NextBatch& next, Log& log,
                const BatchApplied& applied) {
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
    apply(run, p, ahead.takeOldest(), log, ahead.pool());
    if (applied) applied(b);
  }
}

}  // namespace skarnel
