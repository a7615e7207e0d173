#include "engine/stream/stream_run.h"

#include <algorithm>
#include <deque>
#include <exception>
#include <utility>
#include <vector>

#include "engine/base/log.h"
#include "engine/base/ordered_logs.h"
#include "engine/base/worker_pool.h"
#include "engine/itemset_pool.h"
#include "engine/stream/batch_tree.h"
#include "engine/stream/bounds.h"
#include "engine/stream/candidates.h"
#include "engine/stream/selection.h"
#include "engine/stream/window.h"
#include "engine/transactions.h"

namespace skarnel {

namespace {

// The stream output of a size holds at most this many entries per K, ties
// included, so that a size of equal counts cannot flood it.
constexpr int64_t kOutputPerK = 100;

// An empty store for each size 1..sizes.
StoreSet storesOf(int32_t sizes) {
  StoreSet stores;
  stores.reserve(static_cast<size_t>(sizes));
  for (int32_t size = 1; size <= sizes; ++size) stores.emplace_back(size);
  return stores;
}

}  // namespace

StreamRun::StreamRun(const StreamSettings& settings, Log& log, SizeUpdateHook onSizeUpdate)
    : settings_(settings),
      log_(log),
      sizes_(settings.expectedK),
      kd_(kdOf(settings)),
      onSizeUpdate_(std::move(onSizeUpdate)),
      setF_(storesOf(sizes_)),
      n0_(static_cast<size_t>(sizes_), settings.R),
      supportThreshold_(static_cast<size_t>(sizes_), 0.0) {}

void StreamRun::calibrate(int32_t s, int32_t q, int32_t longest, Log& log) {
  const int32_t kth = find_KthFrequent(setF_[s], kd_);
  supportThreshold_[s] = static_cast<double>(kth) / (q + 1);
  const int32_t n2 =
      calculateOptimalObser(settings_.maxTransSize.value_or(longest), s + 1, settings_.sigma, supportThreshold_[s]);
  n0_[s] = maximum(settings_.R, n2);
  log.out("  Updating n0 to %d (n2:%d) for size %d\n", n0_[s], n2, s);
  log.debug("  Updating n0 to %d (n2:%d) for size %d and support count %d\n", n0_[s], n2, s, kth);
  log.both("                    supportThreshold:%.6f\n", supportThreshold_[s]);
  const double e = calculateRunningError(supportThreshold_[s], settings_.sigma, q);
  log.both("                    running error %.6f\n", e);
}

PreparedBatch prepareBatch(const BatchSettings& settings, const TransactionBlock& batch, int32_t q, Log& log,
                           const std::function<void()>& beforeMinerRun) {
  log.both("~~~~Batch %d~~~~\n", q / settings.R);
  const std::vector<int32_t> kd(static_cast<size_t>(settings.expectedK), settings.kd);
  BatchCandidates candidates = findPotentialFrequent(settings, batch, kd, log, beforeMinerRun, CandidateForm::pooled);
  std::vector<FlatPool> pools = batchPools(candidates);
  log.out("Building tree..\n");
  // The batch tree is the miner's main tree over the same batch and first
  // pass: it is taken over instead of built again.
  BatchTree tree{std::move(candidates.firstPass), std::move(candidates.tree), nullptr};
  if (settings.expectedK >= 2) withTables(tree);  // here, on the thread that makes the batch
  return {q, std::move(pools), std::move(tree), batch.longestThrough()};
}

void StreamRun::processBatch(const BatchSettings& batches, const TransactionBlock& batch, int32_t q) {
  applyBatch(prepareBatch(batches, batch, q, log_));
}

bool StreamRun::expires(int32_t q) const { return (int64_t{q} + 1) / settings_.R > settings_.noOfBatch; }

void StreamRun::applyBatch(PreparedBatch prepared, WorkerPool* helpers) {
  std::vector<FlatPool> pool(static_cast<size_t>(sizes_));
  if (helpers == nullptr) {
    for (int32_t s = 0; s < sizes_; ++s) updateSize(s, prepared, pool[s], log_, nullptr);
  } else {
    updateSizesSideBySide(prepared, pool, *helpers);
  }
  if (expires(prepared.q)) recent_.pop_back();
  recent_.push_front(std::move(pool));
}

// Each size touches only its own store, batch pool, n0 and estimate, and
// reads the batch's tree and the expiring batch pool; what they share is the
// log, which they write in size order. The largest size starts first, on this
// thread: it takes longest, and its store stays with the thread that made it.
// A failed size does not stop the others (they cannot change what is
// written): the smallest failed one is thrown.
void StreamRun::updateSizesSideBySide(PreparedBatch& prepared, std::vector<FlatPool>& batchPools, WorkerPool& helpers) {
  const auto sizes = static_cast<size_t>(sizes_);
  OrderedLogs logs(log_, sizes);
  std::vector<std::exception_ptr> failures(sizes);
  forEachIndex(&helpers, sizes, [&](size_t k) {
    const size_t s = sizes - 1 - k;
    try {
      updateSize(static_cast<int32_t>(s), prepared, batchPools[s], logs.log(s), &helpers);
    } catch (...) {
      failures[s] = std::current_exception();
    }
    logs.end(s, failures[s] != nullptr);
  });
  for (const std::exception_ptr& failure : failures)
    if (failure) std::rethrow_exception(failure);
}

void StreamRun::updateSize(int32_t s, PreparedBatch& prepared, FlatPool& kept, Log& log, WorkerPool* helpers) {
  const int32_t q = prepared.q;
  if (onSizeUpdate_) onSizeUpdate_(s, q, log);
  markZero(setF_[s], helpers);
  FlatPool& batchPool = prepared.candidates[s];
  addToSetF(setF_[s], batchPool, helpers);
  log.out("  Counting with zero mark (Size %d)...\n", s);
  {
    ItemsetPool counted;
    findCountWithZeroMark(setF_[s], prepared.tree, counted, helpers);
    batchPool.appendAtBucketEnds(counted);
  }
  kept = std::move(batchPool);
  if (q == settings_.R - 1) calibrate(s, q, prepared.longest, log);
  if (expires(q)) removeFromSetF(setF_[s], recent_.back()[s], log, helpers);
  removePotentialInfrequent(setF_[s], q, {n0_, kd_, settings_.sigma}, supportThreshold_, log);
}

std::vector<EntryArray> streamOutputOf(const StoreSet& setF, int32_t k) {
  const auto cap = static_cast<int32_t>(std::min<int64_t>(int64_t{k} * kOutputPerK, INT32_MAX));
  std::vector<EntryArray> out(setF.size());
  for (size_t s = 0; s < setF.size(); ++s) out[s] = find_output(setF[s], k, cap);
  sortItemOrder(out);
  return out;
}

std::vector<EntryArray> StreamRun::streamOutput() const { return streamOutputOf(setF_, settings_.K); }

int64_t StreamRun::entriesStored(int32_t s) const {
  int64_t total = setF_[s].totalEntries();
  for (const std::vector<FlatPool>& pools : recent_) total += pools[s].entries();
  return total;
}

}  // namespace skarnel
