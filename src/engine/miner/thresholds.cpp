#include "engine/miner/thresholds.h"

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

// Only the nodes down to depth realK are visited, level by level through
// the child lists (the order of the counts does not change the N-th largest).
int32_t initialThreshold(const FPTree& tree, int32_t realK, int32_t N) {
  if (realK < 1) return 1;  // the root is not counted
  std::vector<int32_t> level{FPTree::root};
  std::vector<int32_t> below;
  for (int32_t depth = 0; depth < realK && !level.empty(); ++depth) {
    below.clear();
    for (int32_t x : level)
      for (int32_t c = tree.node(x).children; c != kNoNode; c = tree.node(c).nextSibling) below.push_back(c);
    level.swap(below);
  }
  std::vector<int32_t> counts;
  counts.reserve(level.size());
  for (int32_t x : level) counts.push_back(tree.node(x).count);
  if (static_cast<int32_t>(counts.size()) < N) return 1;
  auto nth = counts.begin() + (N - 1);
  std::nth_element(counts.begin(), nth, counts.end(), std::greater<>());
  return *nth;
}

Thresholds initThresholdK(const FPTree& tree, int32_t realK, int32_t N) {
  return thresholdsFrom(realK, realK < 2 ? 1 : initialThreshold(tree, realK, N));
}

Thresholds thresholdsFrom(int32_t realK, int32_t t0) {
  Thresholds t;
  t.thresholdK.assign(static_cast<size_t>(std::max(realK, 0)) + 1, 0);
  if (realK < 2) return t;  // no size above 1: threshold stays 1
  for (int32_t d = 1; d < realK; ++d) t.thresholdK[d] = t0;
  t.threshold = t0;
  return t;
}

}  // namespace skarnel
