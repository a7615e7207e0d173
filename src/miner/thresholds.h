// The miner's per-size support thresholds and its per-size result lists.
//
// Sizes are addressed by their size index d = size - 1. An itemset of size
// d + 1 enters list d only if its count is at least thresholdK[d]; once list d
// holds `limit[d]` itemsets, thresholdK[d] rises to the count of its
// limit[d]-th node whenever that is higher. `threshold`, the smallest of
// thresholdK[1..realK-1], prunes the conditional pattern bases of every size.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "miner/fp_tree.h"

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

// One accepted itemset: its count and where its d + 1 items start in the
// list's item store. Its insertion sequence is its index in the list.
struct LargeItemsetNode {
  int32_t count = 0;
  uint32_t itemsAt = 0;
};

// The result list of one size. Its order is non-increasing count, among equal
// counts the node inserted later first; `ordered()` gives it. Insertion is
// O(log limit): the limit-th node's count is the limit-th largest count,
// whatever the order among ties, and a min-heap of the `limit` largest counts
// holds it.
class LargeItemsetList {
 public:
  // `size` items per itemset; `limit` as computed by findLimit (0 or 1 both
  // mean the first node).
  LargeItemsetList(int32_t size, int32_t limit);

  // Appends the itemset; returns the count of the limit-th node once the
  // list holds at least `limit` nodes, else 0 (counts are at least 1).
  int32_t add(std::span<const int32_t> items, int32_t count);

  int32_t numLarge() const { return static_cast<int32_t>(nodes_.size()); }
  int32_t size() const { return size_; }
  // Node indices (insertion sequences) in list order. O(n log n).
  std::vector<int32_t> ordered() const;
  // Puts node indices of this list into list order.
  void sortInListOrder(std::vector<int32_t>& seqs) const;
  const LargeItemsetNode& node(int32_t seq) const { return nodes_[seq]; }
  std::span<const int32_t> items(int32_t seq) const {
    return {items_.data() + nodes_[seq].itemsAt, static_cast<size_t>(size_)};
  }

 private:
  int32_t size_;
  size_t heapLimit_;              // max(limit, 1)
  int32_t limit_;
  std::vector<LargeItemsetNode> nodes_;
  std::vector<int32_t> items_;    // the itemsets back to back, size_ ids each
  std::vector<int32_t> topCounts_;  // min-heap of the heapLimit_ largest counts
};

// The lists of sizes 1..realK (index d); list 0 stays empty (size 1 comes from
// the first pass).
class LargeItemsetLists {
 public:
  LargeItemsetLists() = default;
  // `limit`: the first pass's limits (entry d for size index d >= 1).
  LargeItemsetLists(int32_t realK, std::span<const int32_t> limit);

  // Enters the itemset of size d + 1 into list d and raises thresholdK[d]
  // (and `threshold`) when the list's limit-th node count is higher.
  // REQUIRES: 1 <= d <= realK - 1; the caller made the threshold test.
  void addToLargeList(std::span<const int32_t> items, int32_t count, int32_t d,
                      Thresholds& thresholds);

  const LargeItemsetList& list(int32_t d) const { return lists_[d]; }
  int32_t numLarge(int32_t d) const { return lists_[d].numLarge(); }
  int32_t realK() const { return static_cast<int32_t>(lists_.size()); }

 private:
  std::vector<LargeItemsetList> lists_;
};

}  // namespace skarnel
