#include "engine/miner/pair_counts.h"

#include <algorithm>
#include <bit>
#include <memory>

namespace skarnel {

namespace {

uint64_t bitOfRank(int32_t r) { return r < PairCounts::kPathBitRanks ? uint64_t{1} << r : 0; }

// Chains shorter than this add their nodes' counts bit by bit: spreading
// the 2048 byte cells costs about as much as adding a few hundred nodes of
// a dense tree bit by bit (measured on the accidents window).
constexpr size_t kByteSumsFrom = 256;

}  // namespace

// Sums of counts at the positions of 64-bit sets, a byte at a time: a set
// adds its count to 8 cells (one per byte, at the byte's value), with no
// chain of dependent steps, and each cell is spread to the positions of its
// byte's bits once, at the end.
class ByteSums {
 public:
  ByteSums() : cells_(kBytes * kValues, 0) {}

  void add(uint64_t positions, int32_t count) {
    for (size_t b = 0; b < kBytes; ++b) cells_[b * kValues + ((positions >> (8 * b)) & 0xff)] += count;
  }

  // Adds each position's sum to out[position] and empties the cells.
  // REQUIRES: every position added is a valid index of out.
  void spread(int32_t* out) {
    for (size_t b = 0; b < kBytes; ++b) {
      int32_t* byte = cells_.data() + b * kValues;
      byte[0] = 0;
      for (size_t v = 1; v < kValues; ++v) {
        if (byte[v] == 0) continue;
        for (auto bits = static_cast<uint32_t>(v); bits != 0; bits &= bits - 1)
          out[8 * b + static_cast<size_t>(std::countr_zero(bits))] += byte[v];
        byte[v] = 0;
      }
    }
  }

 private:
  static constexpr size_t kBytes = 8;
  static constexpr size_t kValues = 256;
  std::vector<int32_t> cells_;
};

// One pass over the nodes in index order (a parent comes before its
// children) gives every node's path bits and fills the chains; the counts of
// ancestors of ranks the bits hold are then summed chain by chain from the
// bits. The other ranks of a path lie at its end, so the ranks of those
// ancestors of a node are those of the node before when that is its parent
// (a list inserted below a node makes a run of new nodes, each the child of
// the one before), and are walked up to only where a list branched off.
PairCounts::PairCounts(const FPTree& tree)
    : counts_(rowStart(tree.headerSize()), 0),
      pathBits_(static_cast<size_t>(tree.nodeCount()), 0),
      chains_(std::make_unique_for_overwrite<ChainNode[]>(static_cast<size_t>(tree.nodeCount()) - 1)),
      chainStart_(static_cast<size_t>(tree.headerSize()) + 1, 0) {
  for (int32_t x = 1; x < tree.nodeCount(); ++x) ++chainStart_[static_cast<size_t>(tree.up(x).rank) + 1];
  for (size_t r = 1; r < chainStart_.size(); ++r) chainStart_[r] += chainStart_[r - 1];
  std::vector<size_t> chainEnd(chainStart_.begin(), chainStart_.end() - 1);
  std::vector<int32_t> wide;  // ranks from kPathBitRanks on the path to the node before, itself included
  for (int32_t x = 1; x < tree.nodeCount(); ++x) {
    const NodeUp up = tree.up(x);
    pathBits_[x] = pathBits_[up.parent] | bitOfRank(up.rank);
    chains_[chainEnd[up.rank]++] = ChainNode{pathBits_[x], tree.node(x).count, x};
    if (up.parent != x - 1) wideRanksTo(tree, up.parent, wide);
    if (up.rank < kPathBitRanks) {
      wide.clear();
      continue;
    }
    int32_t* row = counts_.data() + rowStart(up.rank);
    for (int32_t k : wide) row[k] += tree.node(x).count;
    wide.push_back(up.rank);
  }
  ByteSums sums;
  for (int32_t i = 1; i < tree.headerSize(); ++i) countBitAncestors(i, sums);
}

void PairCounts::wideRanksTo(const FPTree& tree, int32_t node, std::vector<int32_t>& wide) {
  wide.clear();
  for (int32_t a = node; a != FPTree::root && tree.up(a).rank >= kPathBitRanks; a = tree.up(a).parent)
    wide.push_back(tree.up(a).rank);
}

void PairCounts::countBitAncestors(int32_t i, ByteSums& sums) {
  const uint64_t own = bitOfRank(i);
  int32_t* row = counts_.data() + rowStart(i);
  const std::span<const ChainNode> nodes = chain(i);
  if (nodes.size() < kByteSumsFrom) {
    for (const ChainNode& x : nodes)
      for (uint64_t bits = x.pathBits & ~own; bits != 0; bits &= bits - 1) row[std::countr_zero(bits)] += x.count;
    return;
  }
  for (const ChainNode& x : nodes) sums.add(x.pathBits & ~own, x.count);
  sums.spread(row);
}

}  // namespace skarnel
