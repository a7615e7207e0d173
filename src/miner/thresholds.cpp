#include "miner/thresholds.h"

#include <algorithm>
#include <functional>

namespace skarnel {

int32_t Thresholds::minFrom(int32_t d) const {
  int32_t m = INT32_MAX;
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

LargeItemsetList::LargeItemsetList(int32_t size, int32_t limit)
    : size_(size), heapLimit_(static_cast<size_t>(std::max(limit, 1))), limit_(limit) {}

int32_t LargeItemsetList::add(std::span<const int32_t> items, int32_t count) {
  nodes_.push_back({count, static_cast<uint32_t>(items_.size())});
  items_.insert(items_.end(), items.begin(), items.begin() + size_);

  if (topCounts_.size() < heapLimit_) {
    topCounts_.push_back(count);
    std::push_heap(topCounts_.begin(), topCounts_.end(), std::greater<>());
  } else if (count > topCounts_.front()) {
    std::pop_heap(topCounts_.begin(), topCounts_.end(), std::greater<>());
    topCounts_.back() = count;
    std::push_heap(topCounts_.begin(), topCounts_.end(), std::greater<>());
  }
  if (numLarge() < limit_) return 0;
  return topCounts_.front();
}

std::vector<int32_t> LargeItemsetList::ordered() const {
  std::vector<int32_t> seq(nodes_.size());
  for (size_t k = 0; k < seq.size(); ++k) seq[k] = static_cast<int32_t>(k);
  sortInListOrder(seq);
  return seq;
}

void LargeItemsetList::sortInListOrder(std::vector<int32_t>& seqs) const {
  std::sort(seqs.begin(), seqs.end(), [&](int32_t a, int32_t b) {
    if (nodes_[a].count != nodes_[b].count) return nodes_[a].count > nodes_[b].count;
    return a > b;  // among equal counts the later insertion first
  });
}

LargeItemsetLists::LargeItemsetLists(int32_t realK, std::span<const int32_t> limit) {
  lists_.reserve(static_cast<size_t>(realK));
  lists_.emplace_back(1, 0);
  for (int32_t d = 1; d < realK; ++d) lists_.emplace_back(d + 1, limit[d]);
}

void LargeItemsetLists::addToLargeList(std::span<const int32_t> items, int32_t count, int32_t d,
                                       Thresholds& thresholds) {
  const int32_t limitCount = lists_[d].add(items, count);
  if (limitCount > thresholds.thresholdK[d]) thresholds.raise(d, limitCount);
}

}  // namespace skarnel
