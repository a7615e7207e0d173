// What the conditional counting of a tree's items reads, taken in one walk of
// the tree instead of walking up from every node of every chain: the count of
// every pair of ranks, and for every node the leading ranks on its path.
//
// In a tree whose paths hold their ranks in ascending order, the ancestors of
// a node of rank i hold ranks below i, so the conditional count of rank k
// (k < i) for the chain of i is the count of the pair (i, k): the sum of the
// counts of the nodes of rank i whose path holds k. The walk visits each node
// once and adds its count to one entry per ancestor, reading the ancestors'
// ranks from the path it keeps, not from the nodes.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "engine/miner/fp_tree.h"

namespace skarnel {

class PairCounts {
 public:
  // One node of a chain as the walk met it.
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

  // Counts every pair of `tree`. O(nodes x depth) time, O(n^2 + nodes)
  // memory (32 bytes a node). REQUIRES: tree.headerSize() <= kMostItems; ranks ascend down
  // every path.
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
    return std::span<const ChainNode>(chains_).subspan(chainStart_[r], chainStart_[r + 1] - chainStart_[r]);
  }

 private:
  static size_t rowStart(int32_t i) { return static_cast<size_t>(i) * static_cast<size_t>(i - 1) / 2; }
  // Makes the path held the path from the root to `node` (inclusive; empty
  // for the root); `depth` holds the depth of every node up to `node`.
  void followPathTo(const FPTree& tree, int32_t node, const std::vector<int32_t>& depth);
  // Adds node x, whose ancestors' ranks the path holds, to the counts and to
  // its chain, at chainEnd[its rank].
  void count(const FPTree& tree, int32_t x, std::vector<size_t>& chainEnd);

  std::vector<int32_t> counts_;     // row after row, row i holding i entries
  std::vector<uint64_t> pathBits_;  // by node
  std::vector<int32_t> pathNodes_;  // the path held, from the root's child down
  std::vector<int32_t> pathRanks_;  // their ranks
  std::vector<int32_t> missing_;    // scratch of followPathTo
  std::vector<ChainNode> chains_;   // chain after chain
  std::vector<size_t> chainStart_;  // where each chain starts in chains_, and the end
};

}  // namespace skarnel
