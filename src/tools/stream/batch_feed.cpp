#include "tools/stream/batch_feed.h"

#include <utility>

namespace skarnel::tools {

namespace {

// A batch to fill, from stream index `first`, after transactions of at most
// `longest` items.
TransactionBlock emptyBatch(int64_t first, int32_t numItem, int32_t longest, int32_t R) {
  TransactionBlock batch;
  batch.first = first;
  batch.numItem = numItem;
  batch.longestBefore = longest;
  batch.offsets.reserve(static_cast<size_t>(R) + 1);
  return batch;
}

FeedStep stepOf(FeedStep::Kind kind, TransactionBlock batch = {}, std::exception_ptr fault = nullptr) {
  FeedStep step;
  step.kind = kind;
  step.batch = std::move(batch);
  step.fault = std::move(fault);
  return step;
}

// Reads transactions into `batch` until it holds R: true; false when the
// source ended first (or a stop came).
bool fill(TransactionSource& source, TransactionBlock& batch, int32_t R) {
  while (batch.size() < R) {
    if (!source.next(batch.items)) return false;
    batch.offsets.push_back(static_cast<int64_t>(batch.items.size()));
  }
  return true;
}

}  // namespace

BatchFeed::BatchFeed(TransactionSource& source, ByteSource& bytes, int32_t R, bool ahead, std::function<void()> idle)
    : source_(source), R_(R) {
  if (!ahead) {
    partial_ = emptyBatch(0, source.numItem(), 0, R);
    bytes.onIdle([this, idle = std::move(idle)] {
      try {
        idle();
      } catch (...) {
        idleFailed_ = true;
        throw;
      }
    });
    return;
  }
  bytes.onIdle([this] { waitAnswer(); });
  thread_ = std::thread([this] { parseAll(); });
}

BatchFeed::~BatchFeed() {
  if (!thread_.joinable()) return;
  {
    const std::lock_guard lock(mutex_);
    quit_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

TransactionBlock BatchFeed::nextEmpty() const {
  return emptyBatch(source_.taken(), source_.numItem(), source_.longest(), R_);
}

BatchFeed::Slot BatchFeed::slotOf(FeedStep step) {
  Slot slot;
  slot.step = std::move(step);
  if (const ItemNames* all = source_.names(); all != nullptr && all->size() > namesHanded_) {
    slot.newNames.assign(all->begin() + static_cast<std::ptrdiff_t>(namesHanded_), all->end());
    namesHanded_ = all->size();
  }
  slot.taken = source_.taken();
  return slot;
}

FeedStep BatchFeed::take(Slot slot) {
  names_.insert(names_.end(), std::make_move_iterator(slot.newNames.begin()),
                std::make_move_iterator(slot.newNames.end()));
  taken_ = slot.taken;
  return std::move(slot.step);
}

FeedStep BatchFeed::next() {
  if (thread_.joinable()) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return !ready_.empty(); });
    Slot slot = std::move(ready_.front());
    ready_.pop_front();
    lock.unlock();
    changed_.notify_all();
    return take(std::move(slot));
  }
  try {
    if (fill(source_, partial_, R_))
      return take(slotOf(stepOf(FeedStep::Kind::kBatch, std::exchange(partial_, nextEmpty()))));
    return take(slotOf(stepOf(FeedStep::Kind::kEnd, std::move(partial_))));
  } catch (...) {
    if (idleFailed_) throw;  // the answer failed, not the source
    return take(slotOf(stepOf(FeedStep::Kind::kFault, {}, std::current_exception())));
  }
}

void BatchFeed::answered() {
  if (!thread_.joinable()) return;
  {
    const std::lock_guard lock(mutex_);
    ++answers_;
  }
  changed_.notify_all();
}

bool BatchFeed::hand(Slot slot, bool bounded) {
  std::unique_lock lock(mutex_);
  if (bounded) changed_.wait(lock, [&] { return ready_.size() < kBatchesParsedAhead || quit_; });
  if (quit_) return false;
  ready_.push_back(std::move(slot));
  lock.unlock();
  changed_.notify_all();
  return true;
}

// The idle hook on the parsing thread: the applying side answers every batch
// handed out before the source is waited for.
void BatchFeed::waitAnswer() {
  Slot slot = slotOf(stepOf(FeedStep::Kind::kIdle));
  std::unique_lock lock(mutex_);
  const int64_t mine = ++idles_;
  ready_.push_back(std::move(slot));
  changed_.notify_all();
  changed_.wait(lock, [&] { return answers_ >= mine || quit_; });
  if (quit_) throw Abandoned{};
}

void BatchFeed::parseAll() {
  TransactionBlock batch = nextEmpty();
  std::exception_ptr fault;
  try {
    while (fill(source_, batch, R_))
      if (!hand(slotOf(stepOf(FeedStep::Kind::kBatch, std::exchange(batch, nextEmpty()))), true)) return;
    hand(slotOf(stepOf(FeedStep::Kind::kEnd, std::move(batch))), false);
    return;
  } catch (const Abandoned&) {
    return;  // the feed goes: nothing more is handed out
  } catch (...) {
    fault = std::current_exception();
  }
  // Handed out once this thread's catch is over: the applying side then
  // holds the fault alone.
  hand(slotOf(stepOf(FeedStep::Kind::kFault, {}, std::move(fault))), false);
}

}  // namespace skarnel::tools
