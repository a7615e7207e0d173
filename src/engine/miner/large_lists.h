// The miner's per-size result lists (one per itemset size), into which
// pattern growth enters every itemset that passes its size's threshold.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "engine/miner/thresholds.h"

namespace skarnel {

// One node of a result list, as cut() copies it out.
struct LargeItemsetNode {
  int32_t count = 0;
  std::vector<int32_t> items;  // d + 1 ids, the item added last first
};

// Itemsets of one width, entered in runs that share all ids but the first:
// each run is held once as a record (the shared ids, each itemset's first id,
// then their number). Records are appended back to back in chunks that never
// move (growing chunk sizes, so appending copies nothing already stored). A
// run of n itemsets of width w so takes w + n ids instead of n x w.
class ItemsetChunks {
 public:
  // Itemsets of `rest.size() + 1` ids: newest[k] followed by `rest`, for
  // each k in order.
  void appendRun(std::span<const int32_t> newest, std::span<const int32_t> rest);
  void release();
  // Itemsets held.
  size_t itemsets() const { return itemsets_; }
  // Each itemset, the last appended first, handed to `visit` as a span of
  // `scratch` (width ids) that holds it only during that call.
  template <typename Visit>
  void visitBackward(std::span<int32_t> scratch, Visit visit) const {
    const size_t rest = scratch.size() - 1;
    size_t filled = used_;
    for (size_t c = chunks_.size(); c-- > 0;) {
      const int32_t* chunk = chunks_[c].get();
      for (size_t at = filled; at > 0;) {
        const auto n = static_cast<size_t>(chunk[at - 1]);
        const int32_t* newest = chunk + (at - 1 - n);
        std::copy_n(newest - rest, rest, scratch.begin() + 1);
        for (size_t k = n; k-- > 0;) {
          scratch[0] = newest[k];
          visit(std::span<const int32_t>(scratch));
        }
        at -= rest + n + 1;
      }
      if (c > 0) filled = sizes_[c - 1];
    }
  }

 private:
  void addChunk(size_t atLeast);

  // Chunks double from a small first one (most lists stay short) up to 4 MiB
  // of ids, so that a long list wastes at most one chunk's unused end.
  static constexpr size_t kFirstChunkIds = 256;
  static constexpr size_t kMaxChunkIds = size_t{1} << 20;
  std::vector<std::unique_ptr<int32_t[]>> chunks_;
  std::vector<size_t> sizes_;  // ids held by each full chunk
  size_t used_ = 0;            // ids held by the last chunk
  size_t capacity_ = 0;        // room of the last chunk
  size_t itemsets_ = 0;
};

// The result list of one size. Its order is non-increasing count, among equal
// counts the node inserted later first; nodes are kept per count, in
// insertion order, so the list order needs no search and no sort. Two counts
// follow the insertions (amortised O(1) each, from a histogram of counts):
// the limit-th largest count, which is the count of the limit-th node
// whatever the order among ties, and the N-th largest, where the extraction
// cuts. The extraction never takes a node below the N-th largest count of
// the moment (that count only rises), so such nodes are not kept.
//
// Storing can be bounded: a list whose kept nodes would exceed `budgetIds`
// ids (`size` a node, counted whole though a run's nodes share storage)
// sheds its lowest counts (their nodes go, and no node of such a count is
// stored again) until it fits; it still counts. Only when a shed count is at
// or above the final N-th count is the extraction's part incomplete
// (overflowed()), and the run is replayed with `keepFrom` = the first run's
// final N-th count, which stores exactly the extraction's part.
//
// A caller that keeps only the results at or above a floor that follows the
// kd-th largest count (the batch's candidate cut) says so with `kd` and
// `floorOf`: nodes below floorOf(kd-th largest count so far) are not stored,
// nor below floorOf(kdFrom), a count known before the first node such that
// the final kd-th largest count reaches it or no node has a lower count
// (leadingKdCounts).
// REQUIRES: floorOf non-decreasing, floorOf(v) <= v.
struct KeepPolicy {
  int32_t keepFrom = 0;         // no node below this count is stored
  size_t budgetIds = SIZE_MAX;  // most item ids stored at a time
  int32_t kd = 0;               // 0: no floor from the caller
  std::function<int32_t(int32_t)> floorOf;
  int32_t kdFrom = 0;  // the caller's floor is never below floorOf(kdFrom)
};

class LargeItemsetList {
 public:
  // `size` items per itemset; `limit` as computed by findLimit (0 or 1 both
  // mean the first node); `N` the run's K. REQUIRES: limit <= N.
  LargeItemsetList(int32_t size, int32_t limit, int32_t N, KeepPolicy keep = {});

  // Enters the itemset (count at least 1); returns the count of the limit-th
  // node once the list holds at least `limit` nodes, else 0.
  int32_t add(std::span<const int32_t> items, int32_t count);
  // The same as add() for each itemset of a run of one count, in order: the
  // k-th is `newest[k]` followed by `itemset[1..]` (itemset[0] is not read).
  // REQUIRES: newest non-empty.
  int32_t addRun(std::span<const int32_t> newest, std::span<const int32_t> itemset, int32_t count);
  // The same as addRun() for `n` itemsets of `count` that would not be
  // stored: they are counted and leave no node. REQUIRES: !stores(count),
  // numLarge() + n <= INT32_MAX.
  int32_t addCounted(int32_t count, int64_t n);
  // True when an itemset of `count` entered now would be stored (the floors
  // only rise: once false, it stays false).
  bool stores(int32_t count) const { return storable(count); }
  // True when `more` further entries above `count` (and any number at or
  // below it) would leave the limit-th largest count at or below `count`.
  // Costs the distance from `count` to the limit-th count or to the largest
  // count entered, whichever is shorter.
  bool limitStaysAtOrBelow(int32_t count, int64_t more) const;

  // True when the caller's floor is sure to drop every itemset of `count`
  // or less, the list's threshold follows its limit-th count (the list holds
  // `limit` itemsets) and that floor follows a count at or above the
  // limit-th (kd <= limit). Itemsets of such counts are then never stored,
  // and the order in which they are offered decides only which of those
  // below the limit-th count of the end are entered: the thresholds, the
  // caller's floor and the entries at or above that limit-th count end the
  // same in any order (pattern growth may then take them in any order).
  bool dropsAtOrBelow(int32_t count) const {
    return keep_.kd >= 1 && keep_.kd <= std::max(limit_, 1) && numLarge_ >= limit_ && count < callerFloor_;
  }
  // True when the caller's floor lies at or above the N-th count, so that
  // the floor alone decides what is kept. When the itemsets whose entry
  // depended on the order lie below the floor (dropsAtOrBelow), any order
  // enters the same ones above it, so the N-th count lies at or below the
  // floor in every order as soon as it does in one.
  bool floorCoversCutCount() const { return keep_.kd >= 1 && callerFloor_ >= cutCount_.count; }

  // Number of itemsets entered.
  int32_t numLarge() const { return numLarge_; }
  int32_t size() const { return size_; }
  // The extraction's part of the list, in list order: the first N nodes and
  // every following one with the N-th node's count; the whole list while it
  // holds at most N nodes. REQUIRES: !overflowed().
  std::vector<LargeItemsetNode> cut() const;
  // The same nodes handed to `visit(count, items)` in the same order, without
  // a copy: `items` holds the node's ids only during that call.
  template <typename Visit>
  void visitCut(Visit visit) const {
    std::vector<int32_t> scratch(static_cast<size_t>(size_));
    for (auto c = static_cast<int32_t>(kept_.size()) - 1; c >= std::max(cutCount_.count, 0); --c)
      kept_[c].visitBackward(scratch, [&](std::span<const int32_t> ids) { visit(c, ids); });
  }
  // Number of nodes of the cut.
  size_t cutSize() const;
  // True when the storing budget shed a count the cut takes: the cut is
  // incomplete.
  bool overflowed() const { return shedBelow_ > std::max(cutCount_.count, 0); }
  // The N-th largest count entered, 0 while fewer than N were entered.
  int32_t cutCount() const { return cutCount_.count; }

 private:
  // The k-th largest count entered (0 while fewer than k were entered): it
  // only rises, and `atLeast` counts the entries with at least that count.
  struct KthCount {
    int32_t k;
    int32_t count = 0;
    int64_t atLeast = 0;
  };
  void raise(KthCount& kth);
  // Makes room for counts up to `count` in the histogram and the kept lists.
  void reach(int32_t count);
  // Counts `n` entries of `count` (at or above the N-th count) and raises
  // the k-th counts and the dropping floor.
  void tally(int32_t count, int64_t n);
  bool storable(int32_t count) const { return count >= shedBelow_ && count >= keep_.keepFrom && count >= callerFloor_; }
  int32_t limitReached() const { return numLarge_ < limit_ ? 0 : limitCount_.count; }
  void store(std::span<const int32_t> items, int32_t count);
  void storeRun(std::span<const int32_t> newest, std::span<const int32_t> rest, int32_t count);
  void dropBelow(int32_t count);
  void shedToBudget();
  // Below this count nothing is kept: the N-th count, or the caller's floor.
  int32_t keptFloor();

  int32_t size_;
  int32_t limit_;
  int32_t numLarge_ = 0;
  KthCount limitCount_;    // max(limit, 1)-th largest
  KthCount cutCount_;      // N-th largest; no lower count is kept
  KthCount kdCount_;       // kd-th largest, for the caller's floor (kd <= N)
  int32_t floorFor_ = -1;  // the count the floor was taken at
  int32_t callerFloor_ = 0;
  std::vector<int64_t> entered_;     // entries per count, for counts >= cutCount_
  std::vector<ItemsetChunks> kept_;  // per count, in insertion order
  int32_t dropped_ = 0;              // counts below this have no kept itemsets
  KeepPolicy keep_;
  size_t storedIds_ = 0;
  int32_t shedBelow_ = 0;  // no node of a lower count is stored: the budget shed them
};

// The lists of sizes 1..realK (index d); list 0 stays empty (size 1 comes from
// the first pass).
class LargeItemsetLists {
 public:
  LargeItemsetLists() = default;
  // `limit`: the first pass's limits (entry d for size index d >= 1); `N`:
  // the run's K; `keepFrom` (empty, or one entry per size index): the storing
  // floor of each list; `budgetIds`: each list's storing budget.
  // `kd` and `kdFrom` (each empty, or one entry per size index) and
  // `floorOf`: the caller's floors (KeepPolicy).
  LargeItemsetLists(int32_t realK, std::span<const int32_t> limit, int32_t N, std::span<const int32_t> keepFrom = {},
                    size_t budgetIds = SIZE_MAX, std::span<const int32_t> kd = {},
                    const std::function<int32_t(int32_t)>& floorOf = {}, std::span<const int32_t> kdFrom = {});

  // Enters the itemset of size d + 1 into list d and raises thresholdK[d]
  // (and `threshold`) when the list's limit-th node count is higher.
  // REQUIRES: 1 <= d <= realK - 1; the caller made the threshold test.
  void addToLargeList(std::span<const int32_t> items, int32_t count, int32_t d, Thresholds& thresholds);
  // The same for a run of itemsets of one count (LargeItemsetList::addRun).
  void addRunToLargeList(std::span<const int32_t> newest, std::span<const int32_t> itemset, int32_t count, int32_t d,
                         Thresholds& thresholds);
  // The same for `n` itemsets of one count that list d would not store
  // (LargeItemsetList::addCounted).
  void addCountedToLargeList(int32_t count, int64_t n, int32_t d, Thresholds& thresholds);

  const LargeItemsetList& list(int32_t d) const { return lists_[d]; }
  int32_t numLarge(int32_t d) const { return lists_[d].numLarge(); }
  int32_t realK() const { return static_cast<int32_t>(lists_.size()); }
  bool overflowed() const;
  // Whether every list of sizes 2.. drops itemsets of `count` or less
  // (LargeItemsetList::dropsAtOrBelow), and whether every one's floor
  // covers its N-th count (floorCoversCutCount).
  bool allDropAtOrBelow(int32_t count) const;
  bool floorsCoverCutCounts() const;
  // Each list's N-th largest count (cutCount()), by size index.
  std::vector<int32_t> cutCounts() const;

 private:
  // Raises thresholdK[d] to the limit-th count an entry into list d returned.
  static void raiseTo(int32_t limitCount, int32_t d, Thresholds& thresholds);

  std::vector<LargeItemsetList> lists_;
};

}  // namespace skarnel
