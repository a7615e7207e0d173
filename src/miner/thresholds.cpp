/*
 * Keeps the support thresholds of the mining and the result lists that push them up. The starting
 * value comes from the node counts of the tree. After that, addToLargeList passes an itemset to
 * the list of its size, whose histogram of counts moves two cut-off counts upward, and the first
 * of these is fed back into Thresholds. Itemsets below the second are freed at once, and cut reads
 * the rest from the highest count down.
 */
#include "miner/thresholds.h"

#include <algorithm>
#include <functional>

namespace skarnel {

int32_t Thresholds::minFrom(int32_t d) const {
  int32_t m = INT32_MAX;
  // Starting at 1 keeps thresholdK[0], which initThresholdK leaves at 0, from pulling the minimum
  // down.
  for (int32_t k = std::max(d, 1); k < realK(); ++k) m = std::min(m, thresholdK[k]);
  return m;
}

void Thresholds::raise(int32_t d, int32_t value) {
  thresholdK[d] = value;
  threshold = minFrom(1);
}

int32_t initialThreshold(const FPTree& tree, int32_t realK, int32_t N) {
  // A parent is created before its children, so depths fill in index order.
  std::vector<int32_t> depth(static_cast<size_t>(tree.nodeCount()), 0);
  std::vector<int32_t> counts;
  for (int32_t x = 1; x < tree.nodeCount(); ++x) {
    depth[x] = depth[tree.node(x).parent] + 1;
    if (depth[x] == realK) counts.push_back(tree.node(x).count);
  }
  if (static_cast<int32_t>(counts.size()) < N) return 1;
  // The size test above keeps this iterator in range, provided N is at least 1. For counts 7, 3,
  // 9, 5 and N = 2 the result is 7.
  auto nth = counts.begin() + (N - 1);
  std::nth_element(counts.begin(), nth, counts.end(), std::greater<>());
  return *nth;
}

Thresholds initThresholdK(const FPTree& tree, int32_t realK, int32_t N) {
  Thresholds t;
  t.thresholdK.assign(static_cast<size_t>(realK) + 1, 0);
  if (realK < 2) return t;  // no size above 1: threshold stays 1
  const int32_t t0 = initialThreshold(tree, realK, N);
  for (int32_t d = 1; d < realK; ++d) t.thresholdK[d] = t0;
  t.threshold = t0;
  return t;
}

void ItemsetChunks::addChunk(size_t width) {
  // Only chunks that are left behind get an entry in sizes_; the fill of the last chunk lives in
  // used_.
  if (!chunks_.empty()) sizes_.push_back(used_);
  const size_t want = std::clamp(2 * capacity_, kFirstChunkIds, kMaxChunkIds);
  // Rounds down to whole itemsets: the first chunk for width 3 has 256 - 1 = 255 ids. A width
  // above the wanted size would round to 0, so one itemset is the minimum.
  capacity_ = std::max(want - want % width, width);
  chunks_.push_back(std::make_unique_for_overwrite<int32_t[]>(capacity_));
  used_ = 0;
}

void ItemsetChunks::release() {
  // Swapping with a temporary gives the memory back, which clear() would not do.
  std::vector<std::unique_ptr<int32_t[]>>().swap(chunks_);
  std::vector<size_t>().swap(sizes_);
  used_ = 0;
  capacity_ = 0;
}

LargeItemsetList::LargeItemsetList(int32_t size, int32_t limit, int32_t N)
    : size_(size), limit_(limit), limitCount_{std::max(limit, 1)}, cutCount_{std::max(N, 1)} {}

int32_t LargeItemsetList::add(std::span<const int32_t> items, int32_t count) {
  ++numLarge_;
  // Below the N-th largest count: below the limit-th too, so nothing changes.
  if (count >= cutCount_.count) {
    if (static_cast<size_t>(count) >= entered_.size()) {
      entered_.resize(static_cast<size_t>(count) + 1, 0);
      kept_.resize(static_cast<size_t>(count) + 1);
    }
    ++entered_[count];
    kept_[count].append(items.first(static_cast<size_t>(size_)));
    ++cutCount_.atLeast;
    if (count >= limitCount_.count) ++limitCount_.atLeast;
    raise(limitCount_);
    raise(cutCount_);
    dropBelow(cutCount_.count);
  }
  return numLarge_ < limit_ ? 0 : limitCount_.count;
}

void LargeItemsetList::raise(KthCount& kth) {
  // Moving up one count drops the entries at exactly the old count from atLeast, so the step is
  // taken only while k entries remain. With k = 2 and counts 3, 5, 5 entered in turn, count
  // becomes 3 after the second and 5 after the third. The loop ends at the largest count entered
  // at the latest, because nothing would remain above it and k is at least 1.
  while (kth.atLeast - entered_[kth.count] >= kth.k) {
    kth.atLeast -= entered_[kth.count];
    ++kth.count;
  }
}

void LargeItemsetList::dropBelow(int32_t count) {
  for (; dropped_ < count; ++dropped_) kept_[dropped_].release();
}

std::vector<LargeItemsetNode> LargeItemsetList::cut() const {
  std::vector<LargeItemsetNode> nodes;
  const auto width = static_cast<size_t>(size_);
  // The spans point into the chunks, so a later add that releases a count invalidates its nodes.
  for (auto c = static_cast<int32_t>(kept_.size()) - 1; c >= std::max(cutCount_.count, 0); --c)
    kept_[c].visitBackward(width, [&](std::span<const int32_t> ids) { nodes.push_back({c, ids}); });
  return nodes;
}

LargeItemsetLists::LargeItemsetLists(int32_t realK, std::span<const int32_t> limit, int32_t N) {
  lists_.reserve(static_cast<size_t>(realK));
  lists_.emplace_back(1, 0, N);
  for (int32_t d = 1; d < realK; ++d) lists_.emplace_back(d + 1, limit[d], N);
}

void LargeItemsetLists::addToLargeList(std::span<const int32_t> items, int32_t count, int32_t d,
                                       Thresholds& thresholds) {
  const int32_t limitCount = lists_[d].add(items, count);
  if (limitCount > thresholds.thresholdK[d]) thresholds.raise(d, limitCount);
}

}  // namespace skarnel
