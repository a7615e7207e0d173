// The stream's batch loop on several threads: batches are made ahead
// (prepareBatch) on worker threads and applied to the window strictly in
// batch order, so that everything written comes out as from one thread.
#pragma once

#include <cstdint>
#include <functional>

#include "engine/base/log.h"
#include "engine/config.h"
#include "engine/stream/stream_run.h"
#include "engine/transactions.h"

namespace skarnel {

// Batches made ahead per worker thread, at most: enough to keep every worker
// busy while the window takes one, few enough to bound the memory held.
inline constexpr int32_t kBatchesAheadPerThread = 2;
// Batches read and made ahead at once, at most, whatever the thread count:
// each holds its miner run's memory until the window takes it, and the
// window, which takes them one at a time, is kept fed by a few. The workers
// this leaves free help the window update.
inline constexpr int32_t kMaxBatchesAhead = 6;

// Reads the next batch of the stream; called on the applying thread, in order.
using NextBatch = std::function<TransactionBlock()>;
// Called on the applying thread after batch b (from 1) was applied.
using BatchApplied = std::function<void(int64_t b)>;

// Runs batches 1..batches through `run`: batch b is read with `next`, made
// with prepareBatch (its last transaction is b x R - 1) and applied with
// run.applyBatch after the lines its making logged are written to `log`.
// With threads > 1 up to kBatchesAheadPerThread x threads batches, and never
// more than kMaxBatchesAhead, are read and made ahead on `threads` workers,
// which also update the window's sizes side by side with the calling thread
// (StreamRun::applyBatch); with one thread each batch is made and applied in
// its turn on the calling thread, and no other thread is started. Either way the output is byte for byte
// that of run.processBatch on each batch in turn, and a failure (a read, a
// miner run, exhausted memory) is thrown after every batch before it was
// applied and the failing batch's own lines up to the failure were written:
// a batch made ahead has the configuration read again in its turn, and one
// whose making failed is made again in its turn on the calling thread.
void runBatches(StreamRun& run, const Params& params, int64_t batches, int32_t threads, const NextBatch& next, Log& log,
                const BatchApplied& applied);

}  // namespace skarnel
