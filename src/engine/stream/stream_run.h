// The window of the stream: a batch made from the batch alone (ahead of its
// turn, if need be), then applied to the window store in batch order.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <vector>

#include "engine/base/log.h"
#include "engine/base/worker_pool.h"
#include "engine/itemset_pool.h"
#include "engine/store_pool.h"
#include "engine/stream/batch_tree.h"
#include "engine/stream/stream_settings.h"
#include "engine/transactions.h"

namespace skarnel {

// What a batch brings to the window, made from the batch and the parameters
// alone, so that batches can be made ahead of their turn.
struct PreparedBatch {
  int32_t q = 0;                     // index of the batch's last transaction
  std::vector<FlatPool> candidates;  // per size: the batch pool, cut candidates with items ascending
  BatchTree tree;                    // the batch's prefix tree, for exact counts
  int32_t longest = 0;               // its longest transaction
};

// The batch's line, its miner run with the cut of its candidates, its batch
// pool and its tree, logging what processBatch logs before it counts the
// window. Throws the miner run's RunErrors.
// `beforeMinerRun` as in findPotentialFrequent.
PreparedBatch prepareBatch(const BatchSettings& settings, const TransactionBlock& batch, int32_t q, Log& log,
                           const std::function<void()>& beforeMinerRun = {});

// Called as each size's window update starts, on the thread that runs it,
// with the log that size writes to (s: size index, q: the batch's last
// transaction). What it throws fails that size's update. For tests.
using SizeUpdateHook = std::function<void(int32_t s, int32_t q, Log& log)>;

// The window store `set F` with its caps and support estimates, and the batch
// pools of the batches still in the window.
class StreamRun {
 public:
  // Borrows the log; all sizes empty, every n0 = R, every estimate 0.
  StreamRun(const StreamSettings& settings, Log& log, SizeUpdateHook onSizeUpdate = {});
  StreamRun(const StreamRun&) = delete;
  StreamRun& operator=(const StreamRun&) = delete;

  // The batch that transaction q closes: its candidates are merged, every
  // other stored itemset is counted exactly in it, the first batch calibrates
  // n0 and the estimates, the batch noOfBatch batches back expires, and every
  // size is pruned when it holds more than its n0. Logs every step.
  // Its miner run takes its tokens from `batches.miner`.
  void processBatch(const BatchSettings& batches, const TransactionBlock& batch, int32_t q);
  // The same from a batch made ahead: processBatch is applyBatch(prepareBatch()).
  // With `helpers` the sizes are updated side by side, each logging into
  // memory, and the largest ones count on several threads; their lines are
  // then written in size order, so the log is the same as without. A failed
  // size is thrown after the lines of the sizes before it and its own up to
  // the failure, as one thread would; the sizes after it may have been
  // updated, but the run ends there. Without helpers (null) everything runs
  // on the calling thread.
  void applyBatch(PreparedBatch prepared, WorkerPool* helpers = nullptr);

  const StoreSet& setF() const { return setF_; }
  const std::vector<int32_t>& n0() const { return n0_; }
  // The batch pools of the window, newest first: what each batch added, per
  // size, kept flat for its expiry.
  const std::deque<std::vector<FlatPool>>& batchPools() const { return recent_; }

  // Per size: the topK largest stored counts with ties, at most 100 x topK
  // (streamOutputOf).
  std::vector<EntryArray> streamOutput() const;
  // Entries of `set F` and of the window's batch pools for size index s.
  int64_t entriesStored(int32_t s) const;

 private:
  bool expires(int32_t q) const;
  // The update of size index s, each step logged to `log`.
  // `kept`: the size's batch pool, its candidates followed in each bucket
  // by the stored entries the batch counted.
  void updateSize(int32_t s, PreparedBatch& prepared, FlatPool& kept, Log& log, WorkerPool* helpers);
  void updateSizesSideBySide(PreparedBatch& prepared, std::vector<FlatPool>& batchPools, WorkerPool& helpers);
  // `longest`: the batch's longest transaction, for an unset maxTransSize.
  void calibrate(int32_t s, int32_t q, int32_t longest, Log& log);

  const StreamSettings settings_;
  Log& log_;
  const int32_t sizes_;
  const int32_t kd_;  // topK + D
  const SizeUpdateHook onSizeUpdate_;
  StoreSet setF_;
  std::vector<int32_t> n0_;
  std::vector<double> supportThreshold_;
  std::deque<std::vector<FlatPool>> recent_;  // batch pools of the window, newest first
};

// Per size, the stream output of `setF`: the k largest stored counts with
// ties, at most 100 x k entries, in printed order, items ascending.
std::vector<EntryArray> streamOutputOf(const StoreSet& setF, int32_t k);

}  // namespace skarnel
