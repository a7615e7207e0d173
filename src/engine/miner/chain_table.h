// The chains of a tree laid side by side: for every rank, the parent and the
// count of each of its nodes, in chain order. A pass over a chain of a large
// tree then reads one run of memory instead of one scattered node after
// another (two cache misses a node: its count and link, and its parent).
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "engine/miner/fp_tree.h"

namespace skarnel {

class ChainTable {
 public:
  // One node of a chain.
  struct Link {
    int32_t parent;
    int32_t count;
  };

  // The chains of `tree` as it is now: time O(nodes + header entries),
  // memory 8 bytes a node and 8 an entry.
  explicit ChainTable(const FPTree& tree);

  // The nodes of rank r in chain order (creation order).
  // REQUIRES: 0 <= r < the tree's header size.
  std::span<const Link> chain(int32_t r) const {
    return std::span<const Link>(links_).subspan(start_[r], start_[r + 1] - start_[r]);
  }

 private:
  std::vector<Link> links_;    // chain after chain
  std::vector<size_t> start_;  // where each chain starts in links_, and the end
};

}  // namespace skarnel
