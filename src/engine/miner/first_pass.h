// The miner's first pass over a range of transactions: item supports, their
// ranking, the largest size mined and the per-size list limits.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "engine/miner/fp_tree.h"
#include "engine/miner/zero_order.h"
#include "engine/transactions.h"

namespace skarnel {

// Item ids at or below which a first pass keeps its tables by item id; above
// it, a pass whose ranks past its occurring items cannot be read keeps them
// for the occurring items only (a sparse pass).
inline constexpr int32_t kDenseFirstPassItems = int32_t{1} << 20;

// Below this many declared items a miner run's first pass is kept by item id
// whatever its range.
inline constexpr int32_t kMinDenseFirstPassItems = int32_t{1} << 16;
// A miner run's first pass is kept by item id up to this many declared
// items per item occurrence of its range: tables by id cost numItem per run,
// sparse ones the items that occur, so a short range under many declared
// items (a stream with a generous numItem) goes sparse.
inline constexpr int64_t kDenseItemsPerOccurrence = 1;

// The denseUpTo that a miner run over `range` passes to pass1: between
// kMinDenseFirstPassItems and kDenseFirstPassItems, kDenseItemsPerOccurrence
// per item occurrence of the range.
int32_t denseFirstPassLimit(const TransactionBlock& range);

// Rank of an item that a sparse pass holds no rank for (it does not occur).
inline constexpr int32_t kNoRank = -1;

struct FirstPass {
  // Dense pass: numItem entries. Sparse pass: headerTableSize entries.
  std::vector<int32_t> support1;     // support of each rank, non-increasing
  std::vector<int32_t> largeItem1;   // item of each rank: a permutation of 0..numItem-1 (dense)
  std::vector<int32_t> rankOf;       // rank of each item id, the inverse of largeItem1 (dense only)
  std::vector<int32_t> sparseIds;    // sparse pass: the occurring ids ascending, ...
  std::vector<int32_t> sparseRanks;  // ... and the rank of each
  // Entry s-1, for s = 2..realK, is the result-list limit of size s; the other
  // entries hold transaction-length tallies. numItem entries (dense), or one
  // per length up to the longest (sparse).
  std::vector<int32_t> limit;
  int32_t realK = 0;            // largest itemset size mined
  int32_t numLarge0 = 0;        // size-1 results: N ranks plus the ties with rank N-1
  int32_t headerTableSize = 0;  // items with positive support (ranks 0..headerTableSize-1)
  // A sparse pass whose size-1 results reach the zero supports: the items of
  // ranks headerTableSize..numItem-1 in rank order (empty otherwise).
  ZeroOrder zeroItems;

  // Rank of `id`: rankOf[id] in a dense pass; kNoRank for an item a sparse
  // pass does not hold. REQUIRES: 0 <= id < numItem.
  int32_t rankOfItem(int32_t id) const;
  // Support of `id` in the range (0 for an item without a rank).
  int32_t supportOf(int32_t id) const;
};

// Counts the range, ranks its items by support with q_sortD (its order among
// equal supports fixes the ranks) and computes the limits. The longest length
// also counts the transactions before the range (range.longestBefore).
// With more than `denseUpTo` items the pass is sparse: memory follows the
// occurring items, not numItem. A sparse pass with fewer than N occurring
// items has numLarge0 = numItem (the zero supports tie), of which it holds
// the occurring ones, and when sizeOneFloor < 1 (the caller reads the zero
// supports) the others in rank order in zeroItems.
// REQUIRES: 1 <= N <= numItem; range.numItem == numItem.
FirstPass pass1(const TransactionBlock& range, int32_t N, int32_t expectedK, int32_t numItem,
                int32_t denseUpTo = kDenseFirstPassItems, int32_t sizeOneFloor = 0);

// The size-1 results of `pass` are its first numLarge0 ranks, as far as their
// support reaches `floor`: how many of them the held ranks give (they lead),
// and how many there are in all (the zero supports of zeroItems follow).
int32_t heldSizeOneResults(const FirstPass& pass, int32_t floor);
int64_t sizeOneResultCount(const FirstPass& pass, int32_t floor);

// Calls fn(id, support) for the size-1 results in rank order: those of the
// held ranks, those of zeroItems (support 0), or both.
template <class Fn>
void forEachHeldSizeOneResult(const FirstPass& pass, int32_t floor, Fn&& fn) {
  const int32_t held = heldSizeOneResults(pass, floor);
  for (int32_t r = 0; r < held; ++r) fn(pass.largeItem1[r], pass.support1[r]);
}
template <class Fn>
void forEachZeroSizeOneResult(const FirstPass& pass, int32_t floor, Fn&& fn) {
  const int32_t held = heldSizeOneResults(pass, floor);
  if (sizeOneResultCount(pass, floor) > held) pass.zeroItems.forEachFrom(held, [&](int32_t id) { fn(id, 0); });
}
template <class Fn>
void forEachSizeOneResult(const FirstPass& pass, int32_t floor, Fn&& fn) {
  forEachHeldSizeOneResult(pass, floor, fn);
  forEachZeroSizeOneResult(pass, floor, fn);
}

// Calls onRank(rank, id) for each id of `items` in turn, its rank as
// pass.rankOfItem gives it; a dense pass's table is read in place, without a
// call per id (the tree building's inner loops).
template <class OnRank>
void forEachRank(const FirstPass& pass, std::span<const int32_t> items, OnRank&& onRank) {
  if (pass.rankOf.empty()) {
    for (int32_t id : items) onRank(pass.rankOfItem(id), id);
    return;
  }
  const int32_t* const rankOf = pass.rankOf.data();
  for (int32_t id : items) onRank(rankOf[id], id);
}

// Sorts `ranks` ascending. REQUIRES: the ranks distinct, in [0, bound).
// When the ranks are many against `bound` (a dense transaction) they are
// ordered through a bitmap of `bound` bits, `bits`, which the call leaves
// all clear (give it empty or as a previous call left it); others by std::sort.
void sortDistinctRanks(std::vector<int32_t>& ranks, int32_t bound, std::vector<uint64_t>& bits);

// limit[i] += C(j, i) for j = i+1..realK-1, then min with N, for i = 1..realK-1.
void findLimit(FirstPass& pass, int32_t N);

// C(n, k) as the quotient of two 32-bit products: exact while n <= 12. For
// larger n the exact coefficient, saturated at INT32_MAX (the products would
// overflow).
int32_t findCombination(int32_t n, int32_t k);

// The prefix tree of `range` (a miner run's main tree, and the batch tree):
// every transaction, its items in ascending rank order, inserted with count 1;
// chain r holds the nodes of rank r in creation order (headerTableSize chains,
// none empty). Ranks come from pass.rankOfItem.
// REQUIRES: `pass` is the first pass over this very range.
FPTree buildTree(const TransactionBlock& range, const FirstPass& pass);

// The same tree cut to the items of rank below `rankLimit`: each path stops
// before its first item of a higher rank (they come last), the nodes above
// keep their counts and their places in their chains, and the chains of
// rank rankLimit and above are empty (still headerTableSize chains).
// REQUIRES: as above, rankLimit <= headerTableSize.
FPTree buildTree(const TransactionBlock& range, const FirstPass& pass, int32_t rankLimit);

}  // namespace skarnel
