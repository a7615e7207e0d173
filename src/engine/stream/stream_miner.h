// The stream miner as a library: transactions are pushed in as they come,
// cut into batches of R, each batch mined (ahead, on worker threads) and
// applied to the sliding window in order; the current top K of every size
// can be read at any time, and the final results, with the reference run on
// the final window, once the stream ends.
//
// A snapshot after batch b equals, list for list and in the same order, the
// "Stream Result" of a finite run over the same b batches with the same
// settings (the configuration's numTrans aside: a stream has no total, so no
// count is held back for reaching one).
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/base/log.h"
#include "engine/base/output.h"
#include "engine/itemset_pool.h"
#include "engine/stream/batch_pipeline.h"
#include "engine/stream/run_result.h"
#include "engine/stream/stream_run.h"
#include "engine/stream/stream_settings.h"
#include "engine/transactions.h"

namespace skarnel {

// One size of a snapshot.
struct SizeSnapshot {
  int32_t size = 0;           // number of items, from 1
  int32_t n0 = 0;             // entries the size holds before it is pruned
  int64_t entriesStored = 0;  // entries of the window store and of the window's batch pools
  // The K largest stored counts with ties at the K-th count (at most 100 x
  // K), in the order a run prints its stream result; items ascending.
  // Counts are over the window.
  EntryArray top;
};

// The stream result as of the last applied batch.
struct Snapshot {
  int64_t batches = 0;               // batches applied
  int64_t transactions = 0;          // transactions of those batches
  int64_t pushed = 0;                // transactions taken, the unfinished batch's included
  int64_t windowFirst = 0;           // stream index of the window's first transaction
  int64_t windowCount = 0;           // transactions in the window
  double transactionsPerSecond = 0;  // applied transactions per wall second since the miner was made
  int64_t peakMemoryBytes = 0;       // of the whole process
  std::vector<SizeSnapshot> sizes;   // sizes 1..expectedK
};

// What finish() does besides the stream output.
struct FinishOptions {
  bool reference = true;  // run the miner with K on the reference range, and compare
  // The reference range; null: the final window (the last noOfBatch
  // applied batches). Borrowed for the call.
  const TransactionBlock* referenceRange = nullptr;
  bool keepWindow = false;  // hand out the final window's transactions
};

// The end of a stream.
struct FinalResult {
  Snapshot stream;             // the last snapshot
  int64_t dropped = 0;         // transactions of the unfinished batch, never applied
  int64_t referenceFirst = 0;  // stream index of the reference range's first transaction
  int64_t referenceCount = 0;  // its transactions (0 without a reference)
  // Per size: the final report's figures, the stream output and the
  // reference output (empty without a reference).
  std::vector<SizeResult> sizes;
  TransactionBlock window;  // the final window's transactions, when asked
};

// How the program's own run wires a miner: its configuration re-read by
// every miner run, its log, its thread count. A library user needs none of it.
struct StreamWiring {
  BatchSettings batches;  // what every batch's making takes
  Log* log = nullptr;     // borrowed; null: the lines are dropped
  int32_t threads = 1;    // resolved: 1 makes and applies each batch when it completes
  SizeUpdateHook onSizeUpdate;
  // Called on the pushing thread after each batch is applied.
  std::function<void(const class StreamMiner&, int64_t batch)> onApplied;
  bool keepWindow = true;  // keep the window's transactions (for finish's default reference range)
};

// Not copyable or movable; one thread at a time may call it (the workers it
// starts are its own). Every call that fails throws RunError with one line.
// A push of bad transactions leaves the miner as it was (usable); a failure
// while mining (exhausted memory, say) finishes it: every later call throws
// "stream miner: it stopped after a failure: <the failure>".
// Memory: the window store, the window's batch pools, the window's
// transactions (unless not kept), the unfinished batch and the batches mined
// ahead; nothing per transaction past the window.
class StreamMiner {
 public:
  // Checks `settings` (checkSettings); starts settings.threads workers (0:
  // one per core; with one, every batch is mined on the calling thread).
  explicit StreamMiner(const StreamSettings& settings);
  // The program's run: `settings` are taken as checked.
  StreamMiner(const StreamSettings& settings, StreamWiring wiring);
  StreamMiner(const StreamMiner&) = delete;
  StreamMiner& operator=(const StreamMiner&) = delete;
  ~StreamMiner();

  // Appends one transaction (distinct ids in 0..numItem-1, at least one).
  // A batch it completes is mined, ahead when there are workers; cost: its
  // length, plus a batch's mining and window update when one completes.
  void push(std::span<const int32_t> transaction);
  // Appends many: transaction t is items[offsets[t]..offsets[t+1]) (offsets
  // ascending, from 0, its last entry items.size()). Checked whole first: a
  // bad transaction throws "<source>: transaction <its stream index>: <fault>"
  // and none of the push is taken.
  void push(std::span<const int32_t> items, std::span<const int64_t> offsets);
  // The same for a block a TransactionReader read (checked by it against
  // settings.numItem): taken without a second check, moved, not copied.
  // REQUIRES: block.numItem == settings.numItem.
  void pushChecked(TransactionBlock block);
  // Takes the next whole batch, which `read` gives when called: its R
  // transactions, read and checked as pushChecked takes them. It is called
  // where the batch is mined (on a worker, ahead of its turn); what it throws
  // is thrown in the batch's turn, by this call or a later one that applies
  // batches, and finishes the miner. Kept whole when the window is kept.
  // REQUIRES: no unfinished batch; every transaction pushed after it comes
  // through pushRead too.
  void pushRead(BatchSource read);

  // Applies every completed batch (waiting for its mining), then the same as
  // appliedSnapshot(). Cost: the wait, and a selection of the top K per size.
  Snapshot snapshot();
  // The stream result as of the last applied batch, without waiting.
  Snapshot appliedSnapshot() const;
  // Applies every completed batch.
  void flush();

  // The end of the stream: applies the completed batches, drops the
  // unfinished one (counted), selects the stream output, runs the miner with
  // K on the reference range and compares (when asked). The miner is finished
  // after it: pushing throws; snapshots still answer.
  FinalResult finish(const FinishOptions& options = {});

  // The parts of finish, for a caller that reports between them (the
  // program's run). streamOutput: per size, the stream output (applies the
  // completed batches first). referenceOutput: the miner with K on `range`,
  // items ascending (empty lists for an empty range). compare: the final
  // report's figures with both outputs, per size. referenceOutput reads
  // only the settings: it may run on another thread while batches are taken.
  std::vector<EntryArray> streamOutput();
  std::vector<EntryArray> referenceOutput(const TransactionBlock& range) const;
  std::vector<SizeResult> compare(std::vector<EntryArray> stream, std::vector<EntryArray> reference) const;

  const StreamSettings& settings() const { return settings_; }
  int64_t pushed() const { return pushed_; }
  int64_t batchesApplied() const;

 private:
  void checkUsable() const;
  void takeBatch();
  void submit(TransactionBlock batch);
  template <typename Step>
  void guarded(Step&& step);
  TransactionBlock finalWindow() const;

  const StreamSettings settings_;
  StreamWiring wiring_;
  DiscardOutput nowhere_;  // where the lines go without a log
  Log quiet_{nowhere_, nullptr};
  StreamRun run_;
  std::unique_ptr<BatchPipeline> pipeline_;
  TransactionBlock partial_;                                     // the unfinished batch
  std::vector<std::shared_ptr<const TransactionBlock>> window_;  // newest last, at most noOfBatch
  RepeatCheck repeats_;
  int64_t pushed_ = 0;
  std::optional<std::string> failure_;
  bool finished_ = false;
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

}  // namespace skarnel
