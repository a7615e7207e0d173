// The stream miner as the Python module holds it: the engine's StreamMiner,
// the names of a stream of names, and the lock that lets one Python thread
// at a time use it while the others run (the GIL is released while batches
// are mined).
#pragma once

#include <pybind11/pybind11.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

#include "engine/stream/report.h"
#include "engine/stream/stream_miner.h"
#include "item_ids.h"
#include "transaction_input.h"

namespace skarnel::python {

// The items a miner takes when num_items is not given: ids below it, or as
// many distinct names.
inline constexpr int32_t kDefaultNumItems = 1'000'000;

// What a Python StreamMiner is made with.
struct MinerOptions {
  int32_t k = 10;
  int32_t sizes = 3;
  int32_t batch = 1000;
  int32_t window = 4;
  double sigma = 0.1;  // held in single precision, as a configuration holds it
  int32_t d = 5;
  std::optional<int32_t> numItems;  // none: kDefaultNumItems
  int32_t threads = 0;
};

// Every call throws RunError with the engine's one line when it fails; once
// the engine has failed, or the miner is closed, every call says so.
class MinerBinding {
 public:
  explicit MinerBinding(const MinerOptions& options);

  // Reads the transactions (GIL held), then pushes them all (GIL released);
  // a push that fails takes none of them and no new name.
  void push(pybind11::handle transactions);
  // The snapshot as a dict (snapshotJson's shape); after finish, the last one.
  pybind11::object snapshot();
  // The end of the stream as a dict of the run record's shape.
  pybind11::object finish(bool reference, bool exact);
  // Stops the workers and frees the miner; later calls throw.
  void close();

  // "ids", "names", or None before the first item.
  pybind11::object itemKind() const;
  int32_t numItems() const { return settings_.numItem; }

 private:
  // Waits for the lock with the GIL released, so that a thread that holds
  // the lock can take the GIL back.
  std::unique_lock<std::mutex> lock();
  StreamMiner& live();
  const tools::ItemNames* names() const;
  void noteFirstBatch(const PushedTransactions& pushed, int64_t first);

  StreamSettings settings_;
  std::mutex mutex_;
  std::unique_ptr<StreamMiner> miner_;
  ItemKind kind_ = ItemKind::unknown;
  ItemIds ids_;
  bool finished_ = false;          // snapshots no longer wait for batches
  int32_t firstBatchLongest_ = 0;  // the maxTransSize the miner takes
  CpuSpan cpu_;
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

}  // namespace skarnel::python
