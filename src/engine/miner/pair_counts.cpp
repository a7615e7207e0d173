#include "engine/miner/pair_counts.h"

#include <algorithm>
#include <array>

namespace skarnel {

namespace {

uint64_t bitOfRank(int32_t r) { return r < PairCounts::kPathBitRanks ? uint64_t{1} << r : 0; }

// 64 counters, one per bit position, held bit-sliced: plane p holds bit p of
// every counter, so adding a weight to a set of positions costs a few word
// operations per set bit of the weight, however many positions are set.
class SlicedCounters {
 public:
  // Adds `weight` (>= 0) to the counter of every position in `positions`.
  // REQUIRES: no counter passes INT32_MAX.
  void add(uint64_t positions, int32_t weight) {
    for (size_t p = 0; weight != 0; ++p, weight >>= 1) {
      if ((weight & 1) == 0) continue;
      size_t q = p;
      for (uint64_t carry = positions; carry != 0; ++q) {
        const uint64_t next = planes_[q] & carry;
        planes_[q] ^= carry;
        carry = next;
      }
      used_ = std::max(used_, q);
    }
  }

  int32_t counter(int32_t position) const {
    int32_t v = 0;
    for (size_t p = 0; p < used_; ++p) v |= static_cast<int32_t>((planes_[p] >> position) & 1) << p;
    return v;
  }

 private:
  std::array<uint64_t, 31> planes_{};
  size_t used_ = 0;  // planes that may hold a bit
};

}  // namespace

// One pass over the nodes in index order (a parent comes before its
// children) gives every node's path bits and fills the chains; the counts of
// ancestors of ranks the bits hold are then summed chain by chain from the
// bits, and those of the other ranks, which lie just above the node on its
// path, by walking up to the first rank the bits hold.
PairCounts::PairCounts(const FPTree& tree)
    : counts_(rowStart(tree.headerSize()), 0),
      pathBits_(static_cast<size_t>(tree.nodeCount()), 0),
      chains_(static_cast<size_t>(tree.nodeCount()) - 1),
      chainStart_(static_cast<size_t>(tree.headerSize()) + 1, 0) {
  for (int32_t x = 1; x < tree.nodeCount(); ++x) ++chainStart_[static_cast<size_t>(tree.up(x).rank) + 1];
  for (size_t r = 1; r < chainStart_.size(); ++r) chainStart_[r] += chainStart_[r - 1];
  std::vector<size_t> chainEnd(chainStart_.begin(), chainStart_.end() - 1);
  for (int32_t x = 1; x < tree.nodeCount(); ++x) {
    const NodeUp up = tree.up(x);
    pathBits_[x] = pathBits_[up.parent] | bitOfRank(up.rank);
    chains_[chainEnd[up.rank]++] = ChainNode{pathBits_[x], tree.node(x).count, x};
    if (up.rank > kPathBitRanks) countWideAncestors(tree, x);
  }
  for (int32_t i = 1; i < tree.headerSize(); ++i) countBitAncestors(i);
}

void PairCounts::countWideAncestors(const FPTree& tree, int32_t x) {
  int32_t* row = counts_.data() + rowStart(tree.up(x).rank);
  const int32_t c = tree.node(x).count;
  for (int32_t a = tree.up(x).parent; a != FPTree::root && tree.up(a).rank >= kPathBitRanks; a = tree.up(a).parent)
    row[tree.up(a).rank] += c;
}

void PairCounts::countBitAncestors(int32_t i) {
  const uint64_t own = bitOfRank(i);
  SlicedCounters sums;
  for (const ChainNode& x : chain(i)) sums.add(x.pathBits & ~own, x.count);
  int32_t* row = counts_.data() + rowStart(i);
  for (int32_t k = 0; k < std::min(i, kPathBitRanks); ++k) row[k] = sums.counter(k);
}

}  // namespace skarnel
