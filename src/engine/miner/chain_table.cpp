#include "engine/miner/chain_table.h"

namespace skarnel {

// A chain lists its nodes in creation order, which is index order: placing
// the nodes by rank in one pass over the indices keeps every chain's order.
ChainTable::ChainTable(const FPTree& tree) : start_(static_cast<size_t>(tree.headerSize()) + 1, 0) {
  const int32_t nodes = tree.nodeCount();
  for (int32_t x = 1; x < nodes; ++x) ++start_[static_cast<size_t>(tree.up(x).rank) + 1];
  for (size_t r = 1; r < start_.size(); ++r) start_[r] += start_[r - 1];
  links_.resize(start_.back());
  std::vector<size_t> next(start_.begin(), start_.end() - 1);
  for (int32_t x = 1; x < nodes; ++x) {
    const NodeUp up = tree.up(x);
    links_[next[static_cast<size_t>(up.rank)]++] = Link{up.parent, tree.node(x).count};
  }
}

}  // namespace skarnel
