// What the conditional counting of a tree's items reads, taken in one pass
// over the tree instead of walking up from every node of every chain: the
// count of every pair of ranks, and for every node the leading ranks on its
// path.
//
// In a tree whose paths hold their ranks in ascending order, the ancestors of
// a node of rank i hold ranks below i, so the conditional count of rank k
// (k < i) for the chain of i is the count of the pair (i, k): the sum of the
// counts of the nodes of rank i whose path holds k. The leading ranks of
// every path are kept as bits, and a long chain's counts at those ranks are
// summed a byte of bits at a time; the other ranks of a path, few in a tree
// ranked by support, are counted one by one.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "engine/miner/fp_tree.h"

namespace skarnel {

class ByteSums;

class PairCounts {
 public:
  // One node of a chain.
  struct ChainNode {
    uint64_t pathBits;  // pathBits(node)
    int32_t count;
    int32_t node;
  };

  // Trees of at most this many header entries: the table takes n(n-1)/2
  // counts (2 MB at 1024 entries).
  static constexpr int32_t kMostItems = 1024;
  // Ranks below this are held in a node's path bits.
  static constexpr int32_t kPathBitRanks = 64;

  // Counts every pair of `tree`: time O(nodes x (8 + ancestors of ranks
  // from kPathBitRanks) + n x 2048), memory O(n^2 + nodes)
  // (32 bytes a node). REQUIRES: tree.headerSize() <= kMostItems; ranks
  // ascend down every path; every chain sums to at most INT32_MAX.
  explicit PairCounts(const FPTree& tree);

  // Entry k, for k < i: the sum of the counts of the nodes of rank i whose
  // path from the root holds rank k. REQUIRES: 0 <= i < headerSize.
  std::span<const int32_t> row(int32_t i) const {
    return std::span<const int32_t>(counts_).subspan(rowStart(i), static_cast<size_t>(i));
  }

  // Bit r (r < kPathBitRanks) is set when rank r lies on the path from the
  // root to node x, x included; the root's bits are 0.
  uint64_t pathBits(int32_t x) const { return pathBits_[x]; }

  // The nodes of rank r in chain order (creation order), held side by side
  // so that a pass over them touches no other memory.
  std::span<const ChainNode> chain(int32_t r) const {
    return {chains_.get() + chainStart_[r], chainStart_[r + 1] - chainStart_[r]};
  }

 private:
  static size_t rowStart(int32_t i) { return static_cast<size_t>(i) * static_cast<size_t>(i - 1) / 2; }
  // The ranks from kPathBitRanks on the path from the root to `node`,
  // `node` included, in any order.
  static void wideRanksTo(const FPTree& tree, int32_t node, std::vector<int32_t>& wide);
  // Adds chain i to row i at the ranks the path bits hold; `sums` is empty
  // before and after.
  void countBitAncestors(int32_t i, ByteSums& sums);

  std::vector<int32_t> counts_;          // row after row, row i holding i entries
  std::vector<uint64_t> pathBits_;       // by node
  std::unique_ptr<ChainNode[]> chains_;  // chain after chain, every node once (no pass to clear it)
  std::vector<size_t> chainStart_;       // where each chain starts in chains_, and the end
};

}  // namespace skarnel
