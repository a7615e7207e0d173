// The miner's per-size support thresholds and its per-size result lists.
//
// Sizes are addressed by their size index d = size - 1. An itemset of size
// d + 1 enters list d only if its count is at least thresholdK[d]; once list d
// holds `limit[d]` itemsets, thresholdK[d] rises to the count of its
// limit[d]-th node whenever that is higher. `threshold`, the smallest of
// thresholdK[1..realK-1], prunes the conditional pattern bases of every size.
#pragma once

#include <cstdint>
#include <memory>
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

// One node of a result list as the extraction reads it.
struct LargeItemsetNode {
  int32_t count = 0;
  std::span<const int32_t> items;  // d + 1 ids, the item added last first
};

// Itemsets of one width appended back to back in chunks that never move
// (growing chunk sizes, so appending copies nothing already stored).
class ItemsetChunks {
 public:
  void append(std::span<const int32_t> ids) {  // one itemset: `width` ids
    if (used_ + ids.size() > capacity_) addChunk(ids.size());
    int32_t* out = chunks_.back().get() + used_;
    for (size_t k = 0; k < ids.size(); ++k) out[k] = ids[k];
    used_ += ids.size();
  }
  void release();
  // The itemsets, the last appended first.
  template <typename Visit>
  void visitBackward(size_t width, Visit visit) const {
    size_t filled = used_;
    for (size_t c = chunks_.size(); c-- > 0;) {
      for (size_t at = filled; at >= width; at -= width)
        visit(std::span<const int32_t>(chunks_[c].get() + at - width, width));
      if (c > 0) filled = sizes_[c - 1];
    }
  }

 private:
  void addChunk(size_t width);

  static constexpr size_t kFirstChunkIds = 256;
  static constexpr size_t kMaxChunkIds = size_t{1} << 20;
  std::vector<std::unique_ptr<int32_t[]>> chunks_;
  std::vector<size_t> sizes_;  // ids held by each full chunk
  size_t used_ = 0;            // ids held by the last chunk
  size_t capacity_ = 0;        // room of the last chunk
};

// The result list of one size. Its order is non-increasing count, among equal
// counts the node inserted later first; nodes are kept per count, in
// insertion order, so the list order needs no search and no sort. Two counts
// follow the insertions (amortised O(1) each, from a histogram of counts):
// the limit-th largest count, which is the count of the limit-th node
// whatever the order among ties, and the N-th largest, where the extraction
// cuts. The extraction never takes a node below the N-th largest count of
// the moment (that count only rises), so such nodes are not kept.
class LargeItemsetList {
 public:
  // `size` items per itemset; `limit` as computed by findLimit (0 or 1 both
  // mean the first node); `N` the run's K. REQUIRES: limit <= N.
  LargeItemsetList(int32_t size, int32_t limit, int32_t N);

  // Enters the itemset (count at least 1); returns the count of the limit-th
  // node once the list holds at least `limit` nodes, else 0.
  int32_t add(std::span<const int32_t> items, int32_t count);

  // Number of itemsets entered.
  int32_t numLarge() const { return numLarge_; }
  int32_t size() const { return size_; }
  // The extraction's part of the list, in list order: the first N nodes and
  // every following one with the N-th node's count; the whole list while it
  // holds at most N nodes.
  std::vector<LargeItemsetNode> cut() const;

 private:
  // The k-th largest count entered (0 while fewer than k were entered): it
  // only rises, and `atLeast` counts the entries with at least that count.
  struct KthCount {
    int32_t k;
    int32_t count = 0;
    int64_t atLeast = 0;
  };
  void raise(KthCount& kth);
  void dropBelow(int32_t count);

  int32_t size_;
  int32_t limit_;
  int32_t numLarge_ = 0;
  KthCount limitCount_;  // max(limit, 1)-th largest
  KthCount cutCount_;    // N-th largest; no lower count is kept
  std::vector<int64_t> entered_;              // entries per count, for counts >= cutCount_
  std::vector<ItemsetChunks> kept_;           // per count, in insertion order
  int32_t dropped_ = 0;                       // counts below this have no kept itemsets
};

// The lists of sizes 1..realK (index d); list 0 stays empty (size 1 comes from
// the first pass).
class LargeItemsetLists {
 public:
  LargeItemsetLists() = default;
  // `limit`: the first pass's limits (entry d for size index d >= 1); `N`:
  // the run's K.
  LargeItemsetLists(int32_t realK, std::span<const int32_t> limit, int32_t N);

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
