// The miner's per-size support thresholds.
//
// Sizes are addressed by their size index d = size - 1. An itemset of size
// d + 1 enters list d only if its count is at least thresholdK[d]; once list d
// holds `limit[d]` itemsets, thresholdK[d] rises to the count of its
// limit[d]-th node whenever that is higher (large_lists.h). `threshold`, the
// smallest of thresholdK[1..realK-1], prunes the conditional pattern bases of
// every size.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/miner/fp_tree.h"

namespace skarnel {

struct Thresholds {
  std::vector<int32_t> thresholdK;  // realK + 1 entries; 1..realK-1 are used
  int32_t threshold = 1;            // min of thresholdK[1..realK-1]; 1 when realK is 1

  int32_t realK() const { return static_cast<int32_t>(thresholdK.size()) - 1; }
  // Smallest threshold of the sizes with index d..realK-1 (INT32_MAX when none).
  int32_t minFrom(int32_t d) const;
  // Sets thresholdK[d] = value and recomputes `threshold`.
  void raise(int32_t d, int32_t value);
};

// T0: the N-th largest count among the nodes at depth realK of `tree` (the
// root has depth 0), or 1 when there are fewer than N such nodes. The same
// value as re-sorting an array of N + 1 slots, padded with 1, per node.
int32_t initialThreshold(const FPTree& tree, int32_t realK, int32_t N);

// Every size 2..realK starts at T0 (initialThreshold); `threshold` is T0, or
// 1 when realK is 1.
Thresholds initThresholdK(const FPTree& tree, int32_t realK, int32_t N);

// The same from a T0 known already: every size 2..realK at t0.
Thresholds thresholdsFrom(int32_t realK, int32_t t0);

}  // namespace skarnel
