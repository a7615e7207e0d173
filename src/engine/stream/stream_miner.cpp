/*
 * Collects pushed transactions in partial_, cuts them into batches of R and hands each to the
 * pipeline, which works on the StreamRun that snapshots and results are read from. pushed_ runs
 * ahead of the applied count by the queued batches and the unfinished one, so flush() has to drain
 * the pipeline before a result can cover every completed batch. A failure recorded while batches
 * are mined or applied, or a call to finish(), makes checkUsable() refuse further pushes. finish()
 * drains, takes the last snapshot, then mines the reference range and compares the two outputs.
 */
#include "engine/stream/stream_miner.h"

#include <algorithm>
#include <new>
#include <string>
#include <utility>

#include "engine/base/errors.h"
#include "engine/base/process_usage.h"
#include "engine/base/worker_pool.h"
#include "engine/miner/bomo.h"
#include "engine/stream/report.h"
#include "engine/stream/selection.h"

namespace skarnel {

namespace {

// Evaluated as an argument of the delegating constructor, so settings that fail the check throw
// before any member is built.
StreamWiring libraryWiring(const StreamSettings& settings) {
  checkSettings(settings);
  StreamWiring wiring;
  wiring.batches = batchSettingsOf(settings);
  wiring.threads = threadsFor(settings.threads);
  return wiring;
}

// An empty block that holds transactions from stream index `first` on.
TransactionBlock emptyBlockAt(int64_t first, int32_t numItem, int32_t longestBefore) {
  TransactionBlock block;
  block.first = first;
  block.numItem = numItem;
  block.longestBefore = longestBefore;
  return block;
}

// Pushes only the end offset, as the start is the entry before it: two items added to a block with
// offsets 0, 3 give 0, 3, 5.
void append(TransactionBlock& to, std::span<const int32_t> transaction) {
  to.items.insert(to.items.end(), transaction.begin(), transaction.end());
  to.offsets.push_back(static_cast<int64_t>(to.items.size()));
}

}  // namespace

StreamMiner::StreamMiner(const StreamSettings& settings) : StreamMiner(settings, libraryWiring(settings)) {}

// run_ is built from settings_, wiring_ and quiet_, so the class must declare those before it. The
// pipeline's callback captures this, which is why a miner must stay at one address.
StreamMiner::StreamMiner(const StreamSettings& settings, StreamWiring wiring)
    : settings_(settings),
      wiring_(std::move(wiring)),
      run_(settings_, wiring_.log != nullptr ? *wiring_.log : quiet_, wiring_.onSizeUpdate),
      partial_(emptyBlockAt(0, settings.numItem, 0)) {
  Log& log = wiring_.log != nullptr ? *wiring_.log : quiet_;
  pipeline_ = std::make_unique<BatchPipeline>(run_, wiring_.batches, wiring_.threads, log, [this](int64_t b) {
    if (wiring_.onApplied) wiring_.onApplied(*this, b);
  });
}

StreamMiner::~StreamMiner() = default;

void StreamMiner::checkUsable() const {
  if (failure_) throw RunError("stream miner: it stopped after a failure: " + *failure_, 1);
  if (finished_) throw RunError("stream miner: the stream was finished; make a new miner for another\n", 1);
}

// Runs a step that mines or applies batches; a failure in it stops the miner.
template <typename Step>
void StreamMiner::guarded(Step&& step) {
  // The same exception is rethrown, so the failing call reports the original error and later calls
  // get checkUsable()'s message.
  try {
    step();
  } catch (const RunError& e) {
    failure_ = e.message();
    throw;
  } catch (const std::bad_alloc&) {
    failure_ = kOutOfMemory;
    throw;
  }
}

void StreamMiner::submit(TransactionBlock batch) {
  // One immutable block is shared by the window and the pipeline, so keeping the window costs no
  // copy.
  auto shared = std::make_shared<const TransactionBlock>(std::move(batch));
  if (wiring_.keepWindow) {
    window_.push_back(shared);
    // window_ follows submitted batches, not applied ones; it matches the applied window only once
    // the pipeline is drained.
    if (window_.size() > static_cast<size_t>(settings_.noOfBatch)) window_.erase(window_.begin());
  }
  guarded([&] { pipeline_->submit(std::move(shared)); });
}

// The unfinished batch is complete: it goes to the pipeline, a new one starts.
void StreamMiner::takeBatch() {
  // pushed_ must already count the batch's last transaction, as it becomes the next batch's first
  // index: with R = 100, the first full batch leaves a new one starting at 100.
  TransactionBlock batch = std::exchange(partial_, emptyBlockAt(pushed_, settings_.numItem, 0));
  partial_.longestBefore = batch.longestThrough();
  submit(std::move(batch));
}

void StreamMiner::push(std::span<const int32_t> transaction) {
  // An empty transaction gives the offsets 0, 0 and is rejected below as having no items.
  const int64_t offsets[] = {0, static_cast<int64_t>(transaction.size())};
  push(transaction, offsets);
}

void StreamMiner::push(std::span<const int32_t> items, std::span<const int64_t> offsets) {
  checkUsable();
  // pushed_ does not move during the checking pass, so pushed_ + t is the transaction's stream
  // index.
  const auto fault = [&](size_t t, const std::string& what) {
    throw RunError(
        settings_.name + ": transaction " + std::to_string(pushed_ + static_cast<int64_t>(t)) + ": " + what + "\n", 1);
  };
  if (offsets.empty() || offsets.front() != 0 || offsets.back() != static_cast<int64_t>(items.size()))
    throw RunError(settings_.name + ": the offsets do not cut the items into transactions\n", 1);
  for (size_t t = 0; t + 1 < offsets.size(); ++t) {
    if (offsets[t + 1] < offsets[t]) throw RunError(settings_.name + ": the offsets are not ascending\n", 1);
    if (offsets[t + 1] == offsets[t]) fault(t, "no items");
    repeats_.startTransaction();
    for (int64_t k = offsets[t]; k < offsets[t + 1]; ++k) {
      const int32_t id = items[static_cast<size_t>(k)];
      if (id < 0 || id >= settings_.numItem)
        fault(t, "item " + std::to_string(id) + " outside 0.." + std::to_string(settings_.numItem - 1));
      if (!repeats_.add(id)) fault(t, "item " + std::to_string(id) + " repeated");
    }
  }
  // Starts only after the whole push has passed the checks, so a rejected one leaves partial_ and
  // pushed_ unchanged. One push can complete several batches: with R = 100 and 90 held, 120 more
  // complete two and leave 10.
  for (size_t t = 0; t + 1 < offsets.size(); ++t) {
    append(partial_, items.subspan(static_cast<size_t>(offsets[t]), static_cast<size_t>(offsets[t + 1] - offsets[t])));
    ++pushed_;
    if (partial_.size() == settings_.R) takeBatch();
  }
}

void StreamMiner::pushChecked(TransactionBlock block) {
  checkUsable();
  if (partial_.size() == 0 && block.size() == settings_.R) {  // a whole batch as it stands
    pushed_ += block.size();
    // longestThrough() is read here because the block is moved away below.
    partial_ = emptyBlockAt(pushed_, settings_.numItem, block.longestThrough());
    block.first = pushed_ - settings_.R;
    submit(std::move(block));
    return;
  }
  for (int32_t t = 0; t < block.size(); ++t) {
    append(partial_, block[t]);
    ++pushed_;
    if (partial_.size() == settings_.R) takeBatch();
  }
}

void StreamMiner::pushRead(BatchSource read) {
  checkUsable();
  // A kept window needs the transactions themselves, so the batch is read at once on the calling
  // thread.
  if (wiring_.keepWindow) return pushChecked(read());
  // Counted before anything is read; the longest length so far is therefore unknown, and partial_
  // starts with 0 for it.
  pushed_ += settings_.R;
  partial_ = emptyBlockAt(pushed_, settings_.numItem, 0);
  guarded([&] { pipeline_->submitRead(std::move(read)); });
}

void StreamMiner::flush() {
  checkUsable();
  guarded([&] { pipeline_->drain(); });
}

int64_t StreamMiner::batchesApplied() const { return pipeline_->applied(); }

Snapshot StreamMiner::snapshot() {
  flush();
  return appliedSnapshot();
}

Snapshot StreamMiner::appliedSnapshot() const {
  Snapshot snap;
  snap.batches = pipeline_->applied();
  snap.transactions = snap.batches * settings_.R;
  snap.pushed = pushed_;
  // With R = 100, noOfBatch = 3 and 5 batches applied, the window starts at 200 and holds 300;
  // until it fills, it starts at 0.
  const int64_t inWindow = std::min<int64_t>(snap.batches, settings_.noOfBatch);
  snap.windowFirst = (snap.batches - inWindow) * settings_.R;
  snap.windowCount = inWindow * settings_.R;
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
  snap.transactionsPerSecond = seconds > 0 ? static_cast<double>(snap.transactions) / seconds : 0;
  snap.peakMemoryBytes = peakMemoryBytes();
  std::vector<EntryArray> top = run_.streamOutput();
  for (int32_t s = 0; s < settings_.expectedK; ++s)
    snap.sizes.push_back({s + 1, run_.n0()[s], run_.entriesStored(s), std::move(top[s])});
  return snap;
}

std::vector<EntryArray> StreamMiner::streamOutput() {
  flush();
  return run_.streamOutput();
}

std::vector<EntryArray> StreamMiner::referenceOutput(const TransactionBlock& range) const {
  // Still one empty list per size, because compare() indexes every size.
  if (range.size() == 0) return std::vector<EntryArray>(static_cast<size_t>(settings_.expectedK));
  MinerResult result = processBOMO(wiring_.batches.miner, range, settings_.K, settings_.expectedK, {},
                                   MainTree::growthOnly);  // its tree is dropped
  sortItemOrder(result.perSize);
  return std::move(result.perSize);
}

std::vector<SizeResult> StreamMiner::compare(std::vector<EntryArray> stream, std::vector<EntryArray> reference) const {
  // Must come before the loop, which moves the lists out.
  std::vector<SizeReport> report = compareResult(stream, reference);
  std::vector<SizeResult> sizes;
  for (int32_t s = 0; s < settings_.expectedK; ++s) {
    report[s].n0 = run_.n0()[s];
    report[s].entriesStored = run_.entriesStored(s);
    sizes.push_back({s + 1, report[s], std::move(stream[s]), std::move(reference[s])});
  }
  return sizes;
}

TransactionBlock StreamMiner::finalWindow() const {
  if (window_.empty()) return emptyBlockAt(0, settings_.numItem, 0);
  TransactionBlock block = emptyBlockAt(window_.front()->first, settings_.numItem, window_.front()->longestBefore);
  for (const auto& batch : window_)
    for (int32_t t = 0; t < batch->size(); ++t) append(block, (*batch)[t]);
  return block;
}

FinalResult StreamMiner::finish(const FinishOptions& options) {
  FinalResult result;
  // Has to precede setting finished_, since flush() throws on a finished miner; a second finish()
  // fails here. The snapshot below is taken with appliedSnapshot(), which makes no such check.
  flush();
  finished_ = true;
  result.stream = appliedSnapshot();
  std::vector<EntryArray> stream;  // the snapshot's selection, not made a second time
  for (const SizeSnapshot& size : result.stream.sizes) stream.push_back(size.top);
  result.dropped = partial_.size();
  partial_ = emptyBlockAt(pushed_, settings_.numItem, 0);
  // The window is copied together only when the caller wants it or the reference run falls back on
  // it.
  TransactionBlock window = options.keepWindow || (options.reference && options.referenceRange == nullptr)
                                ? finalWindow()
                                : TransactionBlock{};
  std::vector<EntryArray> reference(static_cast<size_t>(settings_.expectedK));
  if (options.reference) {
    const TransactionBlock& range = options.referenceRange != nullptr ? *options.referenceRange : window;
    result.referenceFirst = range.first;
    result.referenceCount = range.size();
    reference = referenceOutput(range);
  }
  result.sizes = compare(std::move(stream), std::move(reference));
  // Moved out last, because range may refer to window during the reference run.
  if (options.keepWindow) result.window = std::move(window);
  return result;
}

}  // namespace skarnel
