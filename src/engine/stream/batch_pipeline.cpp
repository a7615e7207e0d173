#include "engine/stream/batch_pipeline.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <future>
#include <memory>
#include <mutex>
#include <string_view>
#include <utility>

#include "engine/base/output.h"
#include "engine/miner/bomo.h"

namespace skarnel {

namespace {

BatchOutcome make(const BatchSettings& settings, std::shared_ptr<const TransactionBlock> batch, int32_t q) {
  BatchOutcome o;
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
    o.prepared = prepareBatch(settings, *o.batch, q, log, beforeMinerRun);
  } catch (...) {
    o.failure = std::current_exception();
  }
  o.out = out.text();
  o.debug = debug.text();
  return o;
}

// The batch that `read` gives, made; its read's failure kept for its turn.
BatchOutcome makeRead(const BatchSettings& settings, const BatchSource& read, int32_t q) {
  std::shared_ptr<const TransactionBlock> batch;
  try {
    batch = std::make_shared<const TransactionBlock>(read());
  } catch (...) {
    BatchOutcome o;
    o.readFailure = std::current_exception();
    return o;
  }
  return make(settings, std::move(batch), q);
}

// Writes the batch's lines and applies it, reading the configuration again
// where its miner run read it. A batch whose making failed is made again
// here, in its turn, as one thread makes it: a failure that depends on the
// moment (an edited configuration, exhausted memory) then comes, or not,
// exactly as it would.
void apply(StreamRun& run, const BatchSettings& settings, BatchOutcome outcome, Log& log, WorkerPool& helpers) {
  if (outcome.readFailure) std::rethrow_exception(outcome.readFailure);
  if (outcome.failure) {
    const std::shared_ptr<const TransactionBlock> batch = std::move(outcome.batch);
    const int32_t q = outcome.q;
    outcome = {};  // what the first making holds goes before the second
    run.processBatch(settings, *batch, q);
    return;
  }
  const std::string_view out(outcome.out);
  const std::string_view debug(outcome.debug);
  log.writeHeld(out.substr(0, outcome.outBeforeMiner), debug.substr(0, outcome.debugBeforeMiner));
  checkConfigurationInTurn(settings);
  log.writeHeld(out.substr(outcome.outBeforeMiner), debug.substr(outcome.debugBeforeMiner));
  run.applyBatch(std::move(*outcome.prepared), &helpers);
}

int32_t lastIndexOf(const BatchSettings& settings, int64_t b) { return static_cast<int32_t>(b * settings.R - 1); }

}  // namespace

void checkConfigurationInTurn(const BatchSettings& settings) { input(settings.miner, 1, settings.numItem); }

BatchPipeline::BatchPipeline(StreamRun& run, const BatchSettings& settings, int32_t threads, Log& log,
                             BatchApplied applied)
    : run_(run), settings_(settings), log_(log), onApplied_(std::move(applied)) {
  if (threads <= 1) return;
  limit_ = static_cast<size_t>(std::min(threads * kBatchesAheadPerThread, kMaxBatchesAhead));
  pool_ = std::make_unique<WorkerPool>(std::min(threads, kMaxBatchesAhead));
  stretch_ = limit_ + static_cast<size_t>(kExtraBatchesPerWorker * pool_->workers());
}

BatchPipeline::~BatchPipeline() = default;

void BatchPipeline::applied(int64_t b) {
  applied_ = b;
  if (onApplied_) onApplied_(b);
}

void BatchPipeline::submit(std::shared_ptr<const TransactionBlock> batch) {
  const int64_t b = ++submitted_;
  const int32_t q = lastIndexOf(settings_, b);
  if (!pool_) {
    run_.processBatch(settings_, *batch, q);
    applied(b);
    return;
  }
  queue([this, q, data = std::move(batch)] { return make(settings_, data, q); });
}

void BatchPipeline::submitRead(BatchSource read) {
  const int64_t b = ++submitted_;
  const int32_t q = lastIndexOf(settings_, b);
  if (!pool_) {
    run_.processBatch(settings_, read(), q);
    applied(b);
    return;
  }
  queue([this, q, read = std::move(read)] { return makeRead(settings_, read, q); });
}

void BatchPipeline::queue(std::function<BatchOutcome()> making) {
  auto promise = std::make_shared<std::promise<BatchOutcome>>();
  pending_.push_back(promise->get_future());
  {
    const std::lock_guard lock(makings_->mutex);
    ++makings_->queued;
  }
  pool_->submit([promise, making = std::move(making), makings = makings_] {
    {
      const std::lock_guard lock(makings->mutex);
      --makings->queued;
      ++makings->running;
    }
    promise->set_value(making());
    {
      const std::lock_guard lock(makings->mutex);
      --makings->running;
    }
    makings->ended.notify_one();
  });
  while (pending_.size() >= limit_) {
    if (!awaitOldestOrIdleWorker(pending_.size() < stretch_)) return;
    applyOldest();
  }
}

// The oldest's future is made ready before its making ends under the lock,
// so a wait that sees it not ready is woken when it is.
bool BatchPipeline::awaitOldestOrIdleWorker(bool mayTakeMore) {
  const auto made = [this] { return pending_.front().wait_for(std::chrono::seconds(0)) == std::future_status::ready; };
  std::unique_lock lock(makings_->mutex);
  bool oldestMade = false;
  makings_->ended.wait(lock, [&] {
    oldestMade = made();
    return oldestMade || (mayTakeMore && makings_->queued == 0 && makings_->running < pool_->workers());
  });
  return oldestMade;
}

void BatchPipeline::applyOldest() {
  BatchOutcome o = pending_.front().get();
  pending_.pop_front();
  apply(run_, settings_, std::move(o), log_, *pool_);
  applied(applied_ + 1);
}

void BatchPipeline::drain() {
  while (!pending_.empty()) applyOldest();
}

void runBatches(StreamRun& run, const BatchSettings& settings, int64_t batches, int32_t threads, const NextBatch& next,
                Log& log, const BatchApplied& applied) {
  BatchPipeline pipeline(run, settings, threads, log, applied);
  for (int64_t b = 1; b <= batches; ++b) {
    TransactionBlock batch;
    try {
      batch = next();
    } catch (...) {  // thrown in its turn, after the batches before it
      pipeline.drain();
      throw;
    }
    pipeline.submit(std::make_shared<const TransactionBlock>(std::move(batch)));
  }
  pipeline.drain();
}

}  // namespace skarnel
