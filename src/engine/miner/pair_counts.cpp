#include "engine/miner/pair_counts.h"

#include <algorithm>

namespace skarnel {

namespace {

uint64_t bitOfRank(int32_t r) { return r < PairCounts::kPathBitRanks ? uint64_t{1} << r : 0; }

}  // namespace

// Nodes in index order: a parent comes before its children, and most nodes
// follow their parent (a list inserted below a node makes a run of new
// nodes), so the path of the node before is mostly the path wanted, and the
// nodes are read in memory order.
PairCounts::PairCounts(const FPTree& tree)
    : counts_(rowStart(tree.headerSize()), 0),
      pathBits_(static_cast<size_t>(tree.nodeCount()), 0),
      chains_(static_cast<size_t>(tree.nodeCount()) - 1),
      chainStart_(static_cast<size_t>(tree.headerSize()) + 1, 0) {
  for (int32_t x = 1; x < tree.nodeCount(); ++x) ++chainStart_[static_cast<size_t>(tree.up(x).rank) + 1];
  for (size_t r = 1; r < chainStart_.size(); ++r) chainStart_[r] += chainStart_[r - 1];
  std::vector<size_t> chainEnd(chainStart_.begin(), chainStart_.end() - 1);
  std::vector<int32_t> depth(static_cast<size_t>(tree.nodeCount()), 0);
  for (int32_t x = 1; x < tree.nodeCount(); ++x) {
    const int32_t parent = tree.up(x).parent;
    depth[x] = depth[parent] + 1;
    followPathTo(tree, parent, depth);
    count(tree, x, chainEnd);
    pathNodes_.push_back(x);
    pathRanks_.push_back(tree.up(x).rank);
  }
}

// Keeps the part of the path that leads to `node` and walks up from `node`
// only to where it joins it.
void PairCounts::followPathTo(const FPTree& tree, int32_t node, const std::vector<int32_t>& depth) {
  auto onPath = [&](int32_t a) {
    const auto at = static_cast<size_t>(depth[a]);
    return at <= pathNodes_.size() && pathNodes_[at - 1] == a;
  };
  missing_.clear();
  int32_t a = node;
  for (; a != FPTree::root && !onPath(a); a = tree.up(a).parent) missing_.push_back(a);
  pathNodes_.resize(static_cast<size_t>(depth[a]));
  pathRanks_.resize(static_cast<size_t>(depth[a]));
  for (auto m = missing_.rbegin(); m != missing_.rend(); ++m) {
    pathNodes_.push_back(*m);
    pathRanks_.push_back(tree.up(*m).rank);
  }
}

void PairCounts::count(const FPTree& tree, int32_t x, std::vector<size_t>& chainEnd) {
  const NodeUp up = tree.up(x);
  pathBits_[x] = pathBits_[up.parent] | bitOfRank(up.rank);
  int32_t* row = counts_.data() + rowStart(up.rank);
  const int32_t c = tree.node(x).count;
  for (int32_t k : pathRanks_) row[k] += c;
  chains_[chainEnd[up.rank]++] = ChainNode{pathBits_[x], c, x};
}

}  // namespace skarnel
