// The stream run: batches under a sliding window, then the final results,
// the reference run, the comparison and the reports.
#pragma once

#include <cstdint>
#include <cstdio>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "engine/base/log.h"
#include "engine/base/worker_pool.h"
#include "engine/config.h"
#include "engine/itemset_pool.h"
#include "engine/stream/batch_tree.h"
#include "engine/stream/report.h"
#include "engine/transactions.h"

namespace skarnel {

// What a batch brings to the window, made from the batch and the parameters
// alone, so that batches can be made ahead of their turn.
struct PreparedBatch {
  int32_t q = 0;                        // index of the batch's last transaction
  std::vector<OrderedPool> candidates;  // per size: the batch pool, cut candidates with items ascending
  BatchTree tree;                       // the batch's prefix tree, for exact counts
};

// The batch's line, its miner run with the cut of its candidates, its batch
// pool and its tree, logging what processBatch logs before it counts the
// window. Throws the miner run's RunErrors.
// `beforeMinerRun` as in findPotentialFrequent.
PreparedBatch prepareBatch(const Params& params, const TransactionBlock& batch, int32_t q, Log& log,
                           const std::function<void()>& beforeMinerRun = {});

// Called as each size's window update starts, on the thread that runs it,
// with the log that size writes to (s: size index, q: the batch's last
// transaction). What it throws fails that size's update. For tests.
using SizeUpdateHook = std::function<void(int32_t s, int32_t q, Log& log)>;

// The window store `set F` with its caps and support estimates, and the batch
// pools of the batches still in the window.
class StreamRun {
 public:
  // Borrows both; all sizes empty, every n0 = R, every estimate 0.
  StreamRun(const Params& params, Log& log, SizeUpdateHook onSizeUpdate = {});
  StreamRun(const StreamRun&) = delete;
  StreamRun& operator=(const StreamRun&) = delete;

  // The batch that transaction q closes: its candidates are merged, every
  // other stored itemset is counted exactly in it, the first batch calibrates
  // n0 and the estimates, the batch noOfBatch batches back expires, and every
  // size is pruned when it holds more than its n0. Logs every step.
  void processBatch(const TransactionBlock& batch, int32_t q);
  // The same from a batch made ahead: processBatch is applyBatch(prepareBatch()).
  // With `helpers` the sizes are updated side by side, each logging into
  // memory, and the largest ones count on several threads; their lines are
  // then written in size order, so the log is the same as without. A failed
  // size is thrown after the lines of the sizes before it and its own up to
  // the failure, as one thread would; the sizes after it may have been
  // updated, but the run ends there. Without helpers (null) everything runs
  // on the calling thread.
  void applyBatch(PreparedBatch prepared, WorkerPool* helpers = nullptr);

  const PoolSet& setF() const { return setF_; }
  const std::vector<int32_t>& n0() const { return n0_; }
  // The batch pools of the window, newest first: what each batch added.
  const std::deque<PoolSet>& batchPools() const { return recent_; }

  // Per size: the topK largest stored counts with ties, at most 100 x topK.
  std::vector<EntryArray> streamOutput() const;
  // Entries of `set F` and of the window's batch pools for size index s.
  int64_t entriesStored(int32_t s) const;

 private:
  bool expires(int32_t q) const;
  // The update of size index s, each step logged to `log`.
  void updateSize(int32_t s, PreparedBatch& prepared, ItemsetPool& batchPool, Log& log, WorkerPool* helpers);
  void updateSizesSideBySide(PreparedBatch& prepared, PoolSet& batchPools, WorkerPool& helpers);
  void calibrate(int32_t s, int32_t q, Log& log);

  const Params& p_;
  Log& log_;
  const int32_t sizes_;
  const int32_t kd_;  // topK + D
  const SizeUpdateHook onSizeUpdate_;
  PoolSet setF_;
  std::vector<int32_t> n0_;
  std::vector<double> supportThreshold_;
  std::deque<PoolSet> recent_;  // batch pools of the window, newest first
};

// Where a run stands after a batch, for a progress display.
struct BatchProgress {
  int64_t batch = 0;         // batches done, from 1
  int64_t batches = 0;       // batches of the run
  int64_t transactions = 0;  // stream transactions done
  double wallSeconds = 0;    // since the stream part started
};

// How a run is carried out; none of it changes what the run writes.
struct RunOptions {
  // Called after every batch, on the thread that applies the batches.
  std::function<void(const BatchProgress&)> onBatch;
  // When set, the transactions come from this open stream (borrowed) in
  // place of the data file: read once, batch by batch, from where it stands,
  // through its descriptor (nothing may have been read from it through
  // stdio). Its length cannot be checked before the first batch: a stream
  // that ends before the run's last transaction, or bad data in it, ends the
  // run there, before any result. Null: the data file is read.
  std::FILE* data = nullptr;
  std::string dataName = "standard input";  // names `data` in messages
  // When set, the result keeps the reference range's transactions
  // (RunResult::referenceRange), e.g. for a second look at the final window
  // of a stream that cannot be read again.
  bool keepReferenceRange = false;
  // Threads that make batches ahead (prepareBatch); 0: one per core.
  int32_t threads = 0;
};

// One size of a finished run, as the final report gives it.
struct SizeResult {
  int32_t size = 0;  // number of items, from 1
  SizeReport report;
  EntryArray stream;     // the stream output, in printed order, items ascending
  EntryArray reference;  // the reference output, in printed order, items ascending
};

// What a finished run hands out: the same figures it printed.
struct RunResult {
  int64_t streamTransactions = 0;  // transactions processed in batches
  int64_t batches = 0;
  int32_t threads = 1;  // threads the batches were made on (RunOptions::threads resolved)
  CpuTimes streamCpu;   // as printed and written to time.txt
  double streamWallSeconds = 0;
  int64_t referenceFirst = 0;  // first transaction of the reference range
  int64_t referenceCount = 0;  // transactions in it
  CpuTimes referenceCpu;
  double referenceWallSeconds = 0;
  std::vector<SizeResult> sizes;  // sizes 1..expectedK
  // The reference range's transactions when RunOptions::keepReferenceRange
  // was set, otherwise empty.
  TransactionBlock referenceRange;
};

// The whole run with `params`, writing progress and results to `out`
// (standard output in the program), "debug.txt" and "time.txt" in
// params.overrides.outDir (the working directory by default), and returning
// what it printed. The transactions are read once, from the data file or
// options.data; the reference range is kept from them as they pass. Before
// that a regular data file is checked to hold every transaction the run
// reads; one that is no regular file (a named pipe) is read as options.data.
// Throws RunError on a failure; a data file that cannot be opened gives
// "File <name> cannot be opened!\n" with status 1; a failed write the output
// layer's error. `out` is written but neither flushed nor closed.
RunResult skarnel_process(const Params& params, Output& out, const RunOptions& options = {});

}  // namespace skarnel
