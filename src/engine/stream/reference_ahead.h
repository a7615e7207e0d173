// The reference run made ahead: its range is known before the stream starts,
// so it can be read and mined on a thread of its own while the stream's
// batches are still mined and applied. What it made is taken in its turn,
// after the stream; a read or a mining that failed ahead is made again
// there, on the calling thread, so that a failure comes where a run on one
// thread gives it.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "engine/itemset_pool.h"
#include "engine/stream/run_result.h"
#include "engine/transactions.h"

namespace skarnel {

// The reference output and what its mining cost.
struct ReferenceMined {
  std::vector<EntryArray> output;
  CpuTimes cpu;            // of the thread that mined it, while it mined
  double wallSeconds = 0;  // the mining's wall time
};

using MineRange = std::function<std::vector<EntryArray>(const TransactionBlock&)>;

// `mine` on `range`, timed on the calling thread. Throws what `mine` throws.
ReferenceMined mineTimed(const MineRange& mine, const TransactionBlock& range);

class ReferenceAhead {
 public:
  using ReadRange = std::function<TransactionBlock()>;

  // Starts a thread that calls `read`, then `mine` on what it read; both
  // must be safe to call beside the stream, and `read` again afterwards on
  // the calling thread. Nullopt, and nothing runs, when the system refuses
  // the thread: the caller then makes both in their turn.
  static std::optional<ReferenceAhead> start(ReadRange read, MineRange mine);

  ReferenceAhead(ReferenceAhead&&) = default;
  // Waits for this one's thread first.
  ReferenceAhead& operator=(ReferenceAhead&& other) noexcept;
  ReferenceAhead(const ReferenceAhead&) = delete;
  ReferenceAhead& operator=(const ReferenceAhead&) = delete;
  // Waits for the thread; what it made is dropped (a run that failed first).
  ~ReferenceAhead() = default;

  // Waits until the thread has ended. The calls below wait first.
  void wait();
  // The range as read ahead or, when that read failed, read again here
  // (throwing its failure). Call once.
  TransactionBlock takeRange();
  // The output as mined ahead, after `inTurn` (the checks its mining made,
  // made again in its turn: what it throws is thrown); when the read or the
  // mining failed ahead, `range` mined again here, timed on this thread.
  ReferenceMined takeMined(const TransactionBlock& range, const std::function<void()>& inTurn);
  // The thread's CPU while it mined, whether or not the mining succeeded:
  // what a figure counted over the whole process must leave out.
  CpuTimes miningCpu();

 private:
  // On the heap, so that the thread's view of it stays put when the object
  // moves.
  struct Made {
    ReadRange read;
    MineRange mine;
    std::optional<TransactionBlock> range;
    std::optional<ReferenceMined> mined;
    CpuTimes miningCpu;
  };
  explicit ReferenceAhead(std::unique_ptr<Made> made) : made_(std::move(made)) {}

  std::unique_ptr<Made> made_;  // written by the thread until it ends
  std::jthread thread_;         // last: joined before what it writes goes
};

// `a` less `b`, part by part, never below 0.
CpuTimes cpuLess(const CpuTimes& a, const CpuTimes& b);

}  // namespace skarnel
