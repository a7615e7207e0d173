/*
 * Tallies the itemsets offered for each size and keeps the ids of those above a rising floor, so
 * that the miner's thresholds can rise while it runs. An offer at depth d goes to the list of size
 * d + 1, which enters it in a histogram by count, moves its k-th largest counts up and returns its
 * limit-th count; raiseTo turns that into a higher threshold. Ids lie in chunks grouped by count,
 * so a higher floor or a full budget frees whole counts, lowest first. cut reads back what is left
 * at or above the N-th count.
 */
#include "engine/miner/large_lists.h"

#include <algorithm>
#include <utility>

namespace skarnel {

// A record is the shared ids, then n newest items, then n itself, so records are found by walking
// back from a chunk's used end. With 2 shared ids and 6 free cells, a run of 5 puts 3 items here
// and the other 2 in a new chunk, after the shared ids again.
void ItemsetChunks::appendRun(std::span<const int32_t> newest, std::span<const int32_t> rest) {
  const size_t shared = rest.size();
  for (size_t from = 0; from < newest.size();) {
    if (capacity_ - used_ < shared + 2) addChunk(shared + 2);  // room for a record of one itemset
    const size_t n = std::min(capacity_ - used_ - shared - 1, newest.size() - from);
    int32_t* out = chunks_.back().get() + used_;
    for (size_t k = 0; k < shared; ++k) out[k] = rest[k];  // a few ids: no library copy
    std::copy_n(newest.begin() + static_cast<std::ptrdiff_t>(from), n, out + shared);
    out[shared + n] = static_cast<int32_t>(n);
    used_ += shared + n + 1;
    from += n;
  }
  itemsets_ += newest.size();
}

void ItemsetChunks::addChunk(size_t atLeast) {
  // The open chunk's fill is in used_; sizes_ takes it when the next chunk opens, so it stays one
  // entry shorter than chunks_.
  if (!chunks_.empty()) sizes_.push_back(used_);
  // atLeast is applied after the clamp, so a record longer than kMaxChunkIds still fits in one
  // chunk.
  capacity_ = std::max(std::clamp(2 * capacity_, kFirstChunkIds, kMaxChunkIds), atLeast);
  chunks_.push_back(std::make_unique_for_overwrite<int32_t[]>(capacity_));
  used_ = 0;
}

void ItemsetChunks::release() {
  std::vector<std::unique_ptr<int32_t[]>>().swap(chunks_);
  std::vector<size_t>().swap(sizes_);
  used_ = 0;
  capacity_ = 0;
  itemsets_ = 0;
}

LargeItemsetList::LargeItemsetList(int32_t size, int32_t limit, int32_t N, KeepPolicy keep)
    : size_(size),
      limit_(limit),
      limitCount_{std::max(limit, 1)},
      cutCount_{std::max(N, 1)},
      kdCount_{std::max(keep.kd, 1)},
      keep_(std::move(keep)) {
  if (keep_.kd > std::max(N, 1) || !keep_.floorOf) keep_.kd = 0;  // the histogram holds counts >= the N-th only
  // Called for its effect: with a kd, callerFloor_ is set from kdFrom before the first offer.
  keptFloor();
}

// floorOf is asked again when the kd-th count has moved past the value it was last asked for;
// otherwise callerFloor_ stands.
int32_t LargeItemsetList::keptFloor() {
  const int32_t at = std::max(kdCount_.count, keep_.kdFrom);
  if (keep_.kd > 0 && at != floorFor_) {
    floorFor_ = at;
    callerFloor_ = keep_.floorOf(at);
  }
  return std::max(cutCount_.count, callerFloor_);
}

int32_t LargeItemsetList::add(std::span<const int32_t> items, int32_t count) {
  ++numLarge_;
  // Below the N-th largest count: below the limit-th too, so nothing changes.
  if (count >= cutCount_.count) {
    // The histogram must span `count` before it is indexed, and hold the new entry before tally,
    // since raise reads it.
    reach(count);
    ++entered_[count];
    if (storable(count)) store(items, count);
    tally(count, 1);
  }
  return limitReached();
}

// Entries of one count never lift the floor or the N-th count above that
// count, so counting them first and storing them after keeps the same nodes.
int32_t LargeItemsetList::addRun(std::span<const int32_t> newest, std::span<const int32_t> itemset, int32_t count) {
  const bool entered = count >= cutCount_.count;
  const int32_t limitCount = addCounted(count, static_cast<int64_t>(newest.size()));
  // The itemsets of a run differ in their first item alone, so `itemset` supplies the other size_
  // - 1 ids for all of them.
  if (entered && storable(count)) storeRun(newest, itemset.subspan(1, static_cast<size_t>(size_) - 1), count);
  return limitCount;
}

int32_t LargeItemsetList::addCounted(int32_t count, int64_t n) {
  numLarge_ += static_cast<int32_t>(n);
  if (count >= cutCount_.count) {
    reach(count);
    entered_[count] += n;
    tally(count, n);
  }
  return limitReached();
}

// Entries above `count`: those at or above the limit-th count less those
// from it up to `count`, or those above `count` summed down from the top.
bool LargeItemsetList::limitStaysAtOrBelow(int32_t count, int64_t more) const {
  if (count < limitCount_.count) return false;
  const auto top = static_cast<int32_t>(entered_.size()) - 1;
  int64_t above = 0;
  // Takes the sum over fewer cells: with limit-th count 10, `count` 12 and top 100, cells 10 to 12
  // are subtracted. A `count` past the top makes the right side negative and leaves the other loop
  // empty.
  if (count - limitCount_.count < top - count) {
    above = limitCount_.atLeast;
    for (int32_t c = limitCount_.count; c <= count; ++c) above -= entered_[c];
  } else {
    for (int32_t c = count + 1; c <= top; ++c) above += entered_[c];
  }
  // With k = 5 and 3 entries above, one more keeps the limit-th count at or below `count`; two
  // more would lift it.
  return above + more < limitCount_.k;
}

void LargeItemsetList::reach(int32_t count) {
  if (static_cast<size_t>(count) < entered_.size()) return;
  entered_.resize(static_cast<size_t>(count) + 1, 0);
  kept_.resize(static_cast<size_t>(count) + 1);
}

void LargeItemsetList::tally(int32_t count, int64_t n) {
  cutCount_.atLeast += n;
  // Callers have checked `count` against the N-th count, but the limit-th can lie higher.
  if (count >= limitCount_.count) limitCount_.atLeast += n;
  raise(limitCount_);
  raise(cutCount_);
  if (keep_.kd > 0) {
    if (count >= kdCount_.count) kdCount_.atLeast += n;
    raise(kdCount_);
  }
  dropBelow(keptFloor());
}

// atLeast is the number of entries at or above kth.count. For k = 3 and counts 5, 7, 7, 9 it goes
// from 4 at 5 to 3 at 7 and stops, as leaving 7 would keep one. Since k is at least 1, it stops
// within the histogram.
void LargeItemsetList::raise(KthCount& kth) {
  while (kth.atLeast - entered_[kth.count] >= kth.k) {
    kth.atLeast -= entered_[kth.count];
    ++kth.count;
  }
}

void LargeItemsetList::store(std::span<const int32_t> items, int32_t count) {
  storeRun(items.first(1), items.subspan(1, static_cast<size_t>(size_) - 1), count);
}

// The whole run is stored before the budget is looked at: it exceeds the
// budget by one run at most.
void LargeItemsetList::storeRun(std::span<const int32_t> newest, std::span<const int32_t> rest, int32_t count) {
  kept_[count].appendRun(newest, rest);
  storedIds_ += newest.size() * static_cast<size_t>(size_);
  // The budget counts size_ ids per itemset, though a run shares its ids: 5 itemsets of size 3
  // count as 15.
  if (storedIds_ > keep_.budgetIds) shedToBudget();
}

// Releases the lowest counts' nodes until the kept ids fit the budget.
void LargeItemsetList::shedToBudget() {
  while (storedIds_ > keep_.budgetIds) dropBelow(dropped_ + 1);
  shedBelow_ = dropped_;
}

// The floor can lie above every count entered so far (kdFrom).
void LargeItemsetList::dropBelow(int32_t count) {
  // dropped_ moves only up, so each count is released once; it stops at the table's end and goes
  // on from there after the table has grown.
  for (const auto held = static_cast<int32_t>(kept_.size()); dropped_ < std::min(count, held); ++dropped_) {
    storedIds_ -= kept_[dropped_].itemsets() * static_cast<size_t>(size_);
    kept_[dropped_].release();
  }
}

std::vector<LargeItemsetNode> LargeItemsetList::cut() const {
  std::vector<LargeItemsetNode> nodes;
  nodes.reserve(cutSize());
  visitCut([&](int32_t count, std::span<const int32_t> items) {
    nodes.push_back(LargeItemsetNode{count, std::vector<int32_t>(items.begin(), items.end())});
  });
  return nodes;
}

size_t LargeItemsetList::cutSize() const {
  size_t nodes = 0;
  // Ties at the N-th count are included, so the result can exceed N.
  for (auto c = static_cast<int32_t>(kept_.size()) - 1; c >= std::max(cutCount_.count, 0); --c)
    nodes += kept_[c].itemsets();
  return nodes;
}

LargeItemsetLists::LargeItemsetLists(int32_t realK, std::span<const int32_t> limit, int32_t N,
                                     std::span<const int32_t> keepFrom, size_t budgetIds, std::span<const int32_t> kd,
                                     const std::function<int32_t(int32_t)>& floorOf, std::span<const int32_t> kdFrom) {
  lists_.reserve(static_cast<size_t>(realK));
  lists_.emplace_back(1, 0, N);
  for (int32_t d = 1; d < realK; ++d) {
    // kd and kdFrom may be shorter than realK, a missing entry counting as 0; limit must reach
    // every size.
    const int32_t kdOfSize = static_cast<size_t>(d) < kd.size() ? kd[d] : 0;
    const int32_t kdFromOfSize = static_cast<size_t>(d) < kdFrom.size() ? kdFrom[d] : 0;
    lists_.emplace_back(d + 1, limit[d], N,
                        KeepPolicy{keepFrom.empty() ? 0 : keepFrom[d], budgetIds, kdOfSize, floorOf, kdFromOfSize});
  }
}

bool LargeItemsetLists::overflowed() const {
  return std::any_of(lists_.begin(), lists_.end(), [](const LargeItemsetList& l) { return l.overflowed(); });
}

bool LargeItemsetLists::allDropAtOrBelow(int32_t count) const {
  // The list of size 1 is left out, as growth offers sizes from 2 up.
  return lists_.size() > 1 && std::all_of(lists_.begin() + 1, lists_.end(),
                                          [count](const LargeItemsetList& l) { return l.dropsAtOrBelow(count); });
}

bool LargeItemsetLists::floorsCoverCutCounts() const {
  return lists_.size() <= 1 || std::all_of(lists_.begin() + 1, lists_.end(),
                                           [](const LargeItemsetList& l) { return l.floorCoversCutCount(); });
}

std::vector<int32_t> LargeItemsetLists::cutCounts() const {
  std::vector<int32_t> counts;
  for (const LargeItemsetList& l : lists_) counts.push_back(l.cutCount());
  return counts;
}

void LargeItemsetLists::addRunToLargeList(std::span<const int32_t> newest, std::span<const int32_t> itemset,
                                          int32_t count, int32_t d, Thresholds& thresholds) {
  raiseTo(lists_[d].addRun(newest, itemset, count), d, thresholds);
}

void LargeItemsetLists::addCountedToLargeList(int32_t count, int64_t n, int32_t d, Thresholds& thresholds) {
  raiseTo(lists_[d].addCounted(count, n), d, thresholds);
}

void LargeItemsetLists::raiseTo(int32_t limitCount, int32_t d, Thresholds& thresholds) {
  if (limitCount > thresholds.thresholdK[d]) thresholds.raise(d, limitCount);
}

void LargeItemsetLists::addToLargeList(std::span<const int32_t> items, int32_t count, int32_t d,
                                       Thresholds& thresholds) {
  raiseTo(lists_[d].add(items, count), d, thresholds);
}

}  // namespace skarnel
