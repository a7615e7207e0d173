// Prefix trees of ordered item lists (FP-trees), shared by the miner's main
// and conditional trees and by the batch tree.
//
// Nodes live in one arena and are addressed by 32-bit indices; node 0 is the
// root. A node's children are kept in creation order (first child, next
// sibling, last child) and a node's cell in its parent's child list is its
// `nextSibling` link. Each header entry keeps the first and the last node of
// its node-link chain, so that appending does not walk the chain; chains list
// nodes in creation order. The whole tree is released with the object.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace skarnel {

inline constexpr int32_t kNoNode = -1;

struct FPNode {
  int32_t item = 0;            // item id; unused in the root
  int32_t count = 0;           // sum of the counts inserted through the node; unused in the root
  int32_t leafCount = 1;       // leaves of the subtree rooted here (a childless node is one)
  int32_t children = kNoNode;  // first child
  int32_t nextSibling = kNoNode;
  int32_t lastChild = kNoNode;
  int32_t childCount = 0;
  int32_t nodeLink = kNoNode;  // next node of the same item, in creation order
};

struct ChainEnds {
  int32_t first = kNoNode;
  int32_t last = kNoNode;
  int32_t total = 0;  // sum of the chain's counts
  int32_t item = 0;   // the item of the chain's nodes; 0 while it has none
};

// A node's place in the tree: what an upward walk reads, kept apart from
// the nodes so that the walks touch few cache lines.
struct NodeUp {
  int32_t parent = kNoNode;  // null in the root
  int32_t rank = 0;          // header index of the node's chain; unused in the root
};

// (parent, item) -> child for the parents with many children: open
// addressing over a power-of-two table, at most half full.
class ChildIndex {
 public:
  // The child, or kNoNode.
  int32_t find(int32_t parent, int32_t item) const;
  // REQUIRES: (parent, item) not held.
  void insert(int32_t parent, int32_t item, int32_t child);
  void clear();

 private:
  static constexpr uint64_t kEmpty = ~uint64_t{0};
  struct Cell {
    uint64_t key = kEmpty;
    int32_t child = kNoNode;
  };
  size_t home(uint64_t key) const;
  void grow();

  std::vector<Cell> cells_;
  size_t held_ = 0;
};

class FPTree {
 public:
  // A tree holding only its root (leafCount 1), with `headerSize` empty chains.
  explicit FPTree(int32_t headerSize);

  // Back to a tree holding only its root, with `headerSize` empty chains;
  // keeps the memory for reuse.
  void reset(int32_t headerSize);

  static constexpr int32_t root = 0;

  const FPNode& node(int32_t n) const { return nodes_[n]; }
  // Parent and rank of node n.
  NodeUp up(int32_t n) const { return up_[n]; }
  int32_t headerSize() const { return static_cast<int32_t>(header_.size()); }
  // First node of the chain of rank r, or kNoNode (also for r >= headerSize()).
  int32_t chain(int32_t r) const { return static_cast<size_t>(r) < header_.size() ? header_[r].first : kNoNode; }
  // Item of rank r; 0 when its chain is empty. REQUIRES: r < headerSize().
  int32_t headerItem(int32_t r) const { return header_[r].item; }
  // Sum of the counts of chain r. REQUIRES: r < headerSize().
  int32_t chainTotal(int32_t r) const { return header_[r].total; }
  int32_t nodeCount() const { return static_cast<int32_t>(nodes_.size()); }
  // True when the tree is a single path or empty (the root's leafCount is 1).
  bool singlePath() const { return nodes_[root].leafCount == 1; }

  // Inserts items[0..] below the root, adding `count` along the path; ranks[k]
  // is the header index of items[k]. REQUIRES: ranks strictly ascending,
  // items distinct. A list that branches below a node with children adds one
  // leaf to that node and every node above it.
  void insert_tree(std::span<const int32_t> items, std::span<const int32_t> ranks, int32_t count);

  void reserve(size_t nodes) {
    nodes_.reserve(nodes);
    up_.reserve(nodes);
  }

 private:
  int32_t findChild(int32_t parent, int32_t item) const;
  int32_t addChild(int32_t parent, int32_t item, int32_t rank, int32_t count);

  // Children beyond this many are also found through `childIndex_`.
  static constexpr int32_t kScanChildren = 16;

  std::vector<FPNode> nodes_;
  std::vector<NodeUp> up_;  // by node, beside nodes_
  std::vector<ChainEnds> header_;
  ChildIndex childIndex_;  // wide parents only
};

}  // namespace skarnel
