#include "engine/miner/pair_counts.h"

namespace skarnel {

namespace {

uint64_t bitOfRank(int32_t r) { return r < PairCounts::kPathBitRanks ? uint64_t{1} << r : 0; }

}  // namespace

PairCounts::PairCounts(const FPTree& tree)
    : counts_(rowStart(tree.headerSize()), 0), pathBits_(static_cast<size_t>(tree.nodeCount()), 0) {
  // Depth first, without recursion: down to the first child, else on to the
  // next sibling of the node or of its nearest ancestor that has one.
  size_t depth = 0;
  for (int32_t x = tree.node(FPTree::root).children; x != kNoNode;) {
    count(tree, x, depth);
    if (tree.node(x).children != kNoNode) {
      x = tree.node(x).children;
      ++depth;
      continue;
    }
    while (x != FPTree::root && tree.node(x).nextSibling == kNoNode) {
      x = tree.up(x).parent;
      --depth;
    }
    x = x == FPTree::root ? kNoNode : tree.node(x).nextSibling;
  }
}

void PairCounts::count(const FPTree& tree, int32_t x, size_t depth) {
  const NodeUp up = tree.up(x);
  if (path_.size() <= depth) path_.resize(depth + 1);
  path_[depth] = up.rank;
  pathBits_[x] = pathBits_[up.parent] | bitOfRank(up.rank);
  int32_t* row = counts_.data() + rowStart(up.rank);
  const int32_t c = tree.node(x).count;
  for (size_t j = 0; j < depth; ++j) row[path_[j]] += c;
}

}  // namespace skarnel
