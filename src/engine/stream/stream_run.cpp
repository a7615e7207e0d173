#include "engine/stream/stream_run.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <deque>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "engine/base/errors.h"
#include "engine/base/log.h"
#include "engine/base/ordered_logs.h"
#include "engine/base/worker_pool.h"
#include "engine/itemset_pool.h"
#include "engine/miner/bomo.h"
#include "engine/stream/batch_pipeline.h"
#include "engine/stream/batch_tree.h"
#include "engine/stream/bounds.h"
#include "engine/stream/candidates.h"
#include "engine/stream/reference_range.h"
#include "engine/stream/report.h"
#include "engine/stream/selection.h"
#include "engine/stream/window.h"
#include "engine/transactions.h"

namespace skarnel {

namespace {

int32_t saturate(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

std::string cannotOpenData(const std::string& name) { return "File " + name + " cannot be opened!\n"; }
std::string minerCannotOpenData(const std::string& name) { return "Can't open data file, " + name + ".\n"; }

// The stream output of a size holds at most this many entries per K, ties
// included, so that a size of equal counts cannot flood it.
constexpr int64_t kOutputPerK = 100;

constexpr const char* kNeedsWhat = " (the stream's batches and the reference range)\n";

// The run needs every transaction of its batches and of the reference range;
// a file that holds fewer (or bad data among them) is rejected before any
// batch is processed.
void checkDataHolds(TransactionReader& reader, const Params& p) {
  const int64_t needed = transactionsNeeded(p);
  for (int64_t t = 0; t < needed; ++t) {
    if (reader.atEnd())
      throw RunError(p.config.dataFile + ": the file holds " + std::to_string(t) + " transactions, but the run needs " +
                         std::to_string(needed) + kNeedsWhat,
                     1);
    reader.skip(1);
  }
}

// The next `count` transactions of the stream, which must not end first.
TransactionBlock readNext(TransactionReader& reader, int64_t count, const Params& p) {
  TransactionBlock block = reader.readAvailable(static_cast<int32_t>(count));
  if (block.size() < count)
    throw RunError(reader.name() + ": the stream ends after " + std::to_string(reader.position()) +
                       " transactions, but the run needs " + std::to_string(transactionsNeeded(p)) + kNeedsWhat,
                   1);
  return block;
}

// The transactions past the last batch that the reference range needs, read
// in blocks of at most R.
void readRangeTail(TransactionReader& reader, ReferenceKeeper& reference, const Params& p) {
  const int64_t needed = transactionsNeeded(p);
  while (reader.position() < needed)
    reference.take(readNext(reader, std::min<int64_t>(p.R, needed - reader.position()), p));
}

}  // namespace

StreamRun::StreamRun(const Params& params, Log& log, SizeUpdateHook onSizeUpdate)
    : p_(params),
      log_(log),
      sizes_(params.config.expectedK),
      kd_(saturate(int64_t{params.topK} + params.D)),
      onSizeUpdate_(std::move(onSizeUpdate)),
      setF_(static_cast<size_t>(sizes_)),
      n0_(static_cast<size_t>(sizes_), params.R),
      supportThreshold_(static_cast<size_t>(sizes_), 0.0) {}

void StreamRun::calibrate(int32_t s, int32_t q, Log& log) {
  const int32_t kth = find_KthFrequent(setF_[s], kd_);
  supportThreshold_[s] = static_cast<double>(kth) / (q + 1);
  const int32_t n2 = calculateOptimalObser(p_.maxTransSize, s + 1, p_.sigma, supportThreshold_[s]);
  n0_[s] = maximum(p_.R, n2);
  log.out("  Updating n0 to %d (n2:%d) for size %d\n", n0_[s], n2, s);
  log.debug("  Updating n0 to %d (n2:%d) for size %d and support count %d\n", n0_[s], n2, s, kth);
  log.both("                    supportThreshold:%.6f\n", supportThreshold_[s]);
  const double e = calculateRunningError(supportThreshold_[s], p_.sigma, q);
  log.both("                    running error %.6f\n", e);
}

PreparedBatch prepareBatch(const Params& p, const TransactionBlock& batch, int32_t q, Log& log,
                           const std::function<void()>& beforeMinerRun) {
  log.both("~~~~Batch %d~~~~\n", q / p.R);
  const int32_t sizes = p.config.expectedK;
  const std::vector<int32_t> kd(static_cast<size_t>(sizes), saturate(int64_t{p.topK} + p.D));
  BatchCandidates candidates = findPotentialFrequent(p, batch, kd, log, beforeMinerRun);
  std::vector<OrderedPool> pools;
  pools.reserve(candidates.perSize.size());
  for (EntryArray& size : candidates.perSize) pools.push_back(poolFrom(std::move(size)));
  log.out("Building tree..\n");
  // The batch tree is the miner's main tree over the same batch and first
  // pass: it is taken over instead of built again.
  BatchTree tree{std::move(candidates.firstPass), std::move(candidates.tree)};
  return {q, std::move(pools), std::move(tree)};
}

void StreamRun::processBatch(const TransactionBlock& batch, int32_t q) { applyBatch(prepareBatch(p_, batch, q, log_)); }

bool StreamRun::expires(int32_t q) const { return (int64_t{q} + 1) / p_.R > p_.noOfBatch; }

void StreamRun::applyBatch(PreparedBatch prepared, WorkerPool* helpers) {
  PoolSet pool(static_cast<size_t>(sizes_));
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
void StreamRun::updateSizesSideBySide(PreparedBatch& prepared, PoolSet& batchPools, WorkerPool& helpers) {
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

void StreamRun::updateSize(int32_t s, PreparedBatch& prepared, ItemsetPool& batchPool, Log& log, WorkerPool* helpers) {
  const int32_t q = prepared.q;
  const int32_t size = s + 1;
  if (onSizeUpdate_) onSizeUpdate_(s, q, log);
  markZero(setF_[s]);
  StoredItemsets stored(setF_[s], size, prepared.candidates[s].order.size());  // serves the merge and the expiry
  addToSetF(stored, prepared.candidates[s]);
  std::vector<EntrySlot>().swap(prepared.candidates[s].order);
  batchPool = std::move(prepared.candidates[s].pool);
  log.out("  Counting with zero mark (Size %d)...\n", s);
  findCountWithZeroMark(setF_[s], size, prepared.tree, batchPool, helpers);
  if (q == p_.R - 1) calibrate(s, q, log);
  if (expires(q)) removeFromSetF(stored, recent_.back()[s], log);
  removePotentialInfrequent(setF_[s], size, q, {n0_, kd_, p_.sigma}, supportThreshold_, log);
}

std::vector<EntryArray> StreamRun::streamOutput() const {
  const int32_t cap = saturate(int64_t{p_.topK} * kOutputPerK);
  std::vector<EntryArray> out(static_cast<size_t>(sizes_));
  for (int32_t s = 0; s < sizes_; ++s) out[s] = find_output(setF_[s], p_.topK, cap, s + 1);
  sortItemOrder(out);
  return out;
}

int64_t StreamRun::entriesStored(int32_t s) const {
  int64_t total = totalEntries(setF_[s]);
  for (const PoolSet& pool : recent_) total += totalEntries(pool[s]);
  return total;
}

namespace {

// Wall-clock seconds since construction.
class WallSpan {
 public:
  double seconds() const { return std::chrono::duration<double>(Clock::now() - start_).count(); }

 private:
  using Clock = std::chrono::steady_clock;
  Clock::time_point start_ = Clock::now();
};

// The reference run: the miner with topK on the final window's range.
std::vector<EntryArray> referenceOutput(const Params& p, const TransactionBlock& block) {
  MinerResult result = processBOMO(MinerConfigSource(p), block, p.topK, p.config.expectedK);
  sortItemOrder(result.perSize);
  return std::move(result.perSize);
}

void writeTimeSection(Output& to, const char* title, const CpuTimes& t) {
  to.write(title);
  to.write("-----------\n");
  printTimes(to, t);
}

// Times, both result blocks, the comparison and the final report; `result`
// gets the same figures.
void finish(const StreamRun& run, const Params& p, Output& out, Log& log, const CpuSpan& streamSpan,
            const WallSpan& streamWall, const TransactionBlock& referenceBlock, RunResult& result) {
  result.streamCpu = streamSpan.elapsed();
  result.streamWallSeconds = streamWall.seconds();
  printTimes(out, result.streamCpu);
  FileOutput timeFile(inFolder(p.overrides.outDir, kTimeFile));
  writeTimeSection(timeFile, "Data Stream\n", result.streamCpu);

  std::vector<EntryArray> stream = run.streamOutput();
  printResultBlock(log, "Stream Result\n", "=============\n", stream);

  const CpuSpan referenceSpan;
  const WallSpan referenceWall;
  log.both("processing BOMO...\n");
  std::vector<EntryArray> reference = referenceOutput(p, referenceBlock);
  result.referenceCpu = referenceSpan.elapsed();
  result.referenceWallSeconds = referenceWall.seconds();
  printTimes(out, result.referenceCpu);
  writeTimeSection(timeFile, "BOMO\n", result.referenceCpu);
  timeFile.close();

  printResultBlock(log, "BOMO Result\n", "===========\n", reference);
  std::vector<SizeReport> report = compareResult(stream, reference);
  for (int32_t s = 0; s < p.config.expectedK; ++s) {
    report[s].n0 = run.n0()[s];
    report[s].entriesStored = run.entriesStored(s);
  }
  printFinalReport(log, p.topK, p.D, report);

  result.referenceFirst = referenceBlock.first;
  result.referenceCount = referenceBlock.size();
  for (int32_t s = 0; s < p.config.expectedK; ++s)
    result.sizes.push_back({s + 1, report[s], std::move(stream[s]), std::move(reference[s])});
}

// A data file that is no regular file (a named pipe, a process
// substitution's /dev/fd/N, a device) cannot be read twice: it is opened here
// and read once, as a stream. Null for a regular file, a directory, or a
// name that cannot be looked at (the check reports those).
FilePtr openIfStream(const std::string& dataFile) {
  struct stat st {};
  if (::stat(dataFile.c_str(), &st) != 0 || S_ISREG(st.st_mode) || S_ISDIR(st.st_mode)) return nullptr;
  FilePtr file(std::fopen(dataFile.c_str(), "rb"));
  if (!file) throw RunError(cannotOpenData(dataFile), 1);
  return file;
}

// The reader of the run's transactions: the given stream, or the data file.
TransactionReader openStream(const Params& p, const RunOptions& options, std::FILE* dataStream) {
  if (options.data != nullptr) return TransactionReader(options.data, options.dataName, p.noOfItem);
  if (dataStream != nullptr) return TransactionReader(dataStream, p.config.dataFile, p.noOfItem);
  return TransactionReader(p.config.dataFile, p.noOfItem, minerCannotOpenData(p.config.dataFile), 1);
}

}  // namespace

RunResult skarnel_process(const Params& p, Output& out, const RunOptions& options) {
  FileOutput debugFile(inFolder(p.overrides.outDir, kDebugFile));
  Log log(out, &debugFile);
  const FilePtr dataStream = options.data == nullptr ? openIfStream(p.config.dataFile) : nullptr;
  std::optional<TransactionReader> check;
  if (options.data == nullptr && !dataStream)
    check.emplace(p.config.dataFile, p.noOfItem, cannotOpenData(p.config.dataFile), 1);
  const CpuSpan streamSpan;
  const WallSpan streamWall;
  if (check) checkDataHolds(*check, p);
  StreamRun run(p, log);
  TransactionReader stream = openStream(p, options, dataStream.get());
  ReferenceKeeper reference(referenceRange(p), p.noOfItem);
  RunResult result;
  result.batches = p.noOfTransRead / p.R;
  result.threads = threadsFor(options.threads);
  const NextBatch nextBatch = [&stream, &reference, &p] {
    TransactionBlock batch = readNext(stream, p.R, p);
    reference.take(batch);
    return batch;
  };
  runBatches(run, p, result.batches, result.threads, nextBatch, log, [&](int64_t b) {
    result.streamTransactions = b * p.R;
    if (options.onBatch) options.onBatch({b, result.batches, result.streamTransactions, streamWall.seconds()});
  });
  readRangeTail(stream, reference, p);
  TransactionBlock referenceBlock = reference.release();
  finish(run, p, out, log, streamSpan, streamWall, referenceBlock, result);
  debugFile.close();
  if (options.keepReferenceRange) result.referenceRange = std::move(referenceBlock);
  return result;
}

}  // namespace skarnel
