/*
 * Grows a prefix tree one ranked item list at a time. insert_tree walks down from the root and
 * asks findChild for each next item; on a miss, addChild appends a node and links it into its
 * parent's children and its rank's chain. Between resets nodes are only appended, so indices stay
 * valid, while references into the arena may not outlive an append.
 */
#include "engine/miner/fp_tree.h"

#include <algorithm>

#include "engine/base/hashing.h"

namespace skarnel {

namespace {

uint64_t childKey(int32_t parent, int32_t item) {
  // The inner casts stop a negative item from sign-extending over the parent's half. Node indices
  // are never negative, so no key equals kEmpty.
  return (static_cast<uint64_t>(static_cast<uint32_t>(parent)) << 32) | static_cast<uint32_t>(item);
}

constexpr size_t kFirstCells = 64;

// Appends node x to the list of `nodes` that runs from `first` to `last`
// through the link `next` of each node (a parent's children, an item's chain).
void appendToList(std::vector<FPNode>& nodes, int32_t& first, int32_t& last, int32_t FPNode::*next, int32_t x) {
  if (first == kNoNode)
    first = x;
  else
    nodes[last].*next = x;
  last = x;
}

}  // namespace

size_t ChildIndex::home(uint64_t key) const {
  return static_cast<size_t>((key * kIdHashSeed) >> 32) & (cells_.size() - 1);
}

int32_t ChildIndex::find(int32_t parent, int32_t item) const {
  if (cells_.empty()) return kNoNode;
  const uint64_t key = childKey(parent, item);
  // Entries are never removed singly, so an empty cell on the probe path proves the key absent.
  for (size_t i = home(key);; i = (i + 1) & (cells_.size() - 1)) {
    if (cells_[i].key == key) return cells_[i].child;
    if (cells_[i].key == kEmpty) return kNoNode;
  }
}

void ChildIndex::insert(int32_t parent, int32_t item, int32_t child) {
  // Growing comes before home(), whose mask depends on the table size; it also gives an empty
  // index its first cells.
  if (kCellsPerEntry * (held_ + 1) > cells_.size()) grow();
  const uint64_t key = childKey(parent, item);
  size_t i = home(key);
  while (cells_[i].key != kEmpty) i = (i + 1) & (cells_.size() - 1);
  cells_[i] = Cell{key, child};
  ++held_;
}

void ChildIndex::grow() {
  std::vector<Cell> old = std::move(cells_);
  cells_.assign(std::max(kFirstCells, 2 * old.size()), Cell{});
  // insert counts the entries again, and the doubled table takes them without another grow.
  held_ = 0;
  for (const Cell& c : old)
    if (c.key != kEmpty) insert(static_cast<int32_t>(c.key >> 32), static_cast<int32_t>(c.key & 0xffffffffu), c.child);
}

void ChildIndex::clear() {
  cells_.clear();
  held_ = 0;
}

FPTree::FPTree(int32_t headerSize) : header_(static_cast<size_t>(headerSize)) {
  nodes_.emplace_back();  // the root: leafCount 1, no parent, no children
  up_.emplace_back();
}

void FPTree::reset(int32_t headerSize) {
  nodes_.clear();
  nodes_.emplace_back();
  up_.clear();
  up_.emplace_back();
  header_.assign(static_cast<size_t>(headerSize), ChainEnds{});
  // Node indices restart at 0, so keys left behind would lead to nodes of the previous tree.
  childIndex_.clear();
}

int32_t FPTree::findChild(int32_t parent, int32_t item) const {
  const FPNode& p = nodes_[parent];
  if (p.childCount > kScanChildren) return childIndex_.find(parent, item);
  for (int32_t c = p.children; c != kNoNode; c = nodes_[c].nextSibling)
    if (nodes_[c].item == item) return c;
  return kNoNode;
}

int32_t FPTree::addChild(int32_t parent, int32_t item, int32_t rank, int32_t count) {
  const auto x = static_cast<int32_t>(nodes_.size());
  FPNode& n = nodes_.emplace_back();
  n.item = item;
  n.count = count;
  up_.push_back(NodeUp{parent, rank});

  // Taken only after emplace_back, which may move the arena.
  FPNode& p = nodes_[parent];
  appendToList(nodes_, p.children, p.lastChild, &FPNode::nextSibling, x);
  ++p.childCount;
  // The 17th child moves the whole list, itself included, into the index; later ones are added
  // singly. The bound must match findChild's.
  if (p.childCount == kScanChildren + 1) {
    for (int32_t c = p.children; c != kNoNode; c = nodes_[c].nextSibling) childIndex_.insert(parent, nodes_[c].item, c);
  } else if (p.childCount > kScanChildren + 1) {
    childIndex_.insert(parent, item, x);
  }

  ChainEnds& chain = header_[rank];
  chain.item = item;
  appendToList(nodes_, chain.first, chain.last, &FPNode::nodeLink, x);
  return x;
}

void FPTree::insert_tree(std::span<const int32_t> items, std::span<const int32_t> ranks, int32_t count) {
  int32_t node = root;
  int32_t branchedAt = kNoNode;
  for (size_t k = 0; k < items.size(); ++k) {
    const bool hadChildren = nodes_[node].children != kNoNode;
    int32_t child = hadChildren ? findChild(node, items[k]) : kNoNode;
    if (child != kNoNode) {
      nodes_[child].count += count;
    } else {
      // Happens at most once per list, since nodes below a new one are new and childless.
      if (hadChildren) branchedAt = node;
      child = addChild(node, items[k], ranks[k], count);
    }
    header_[ranks[k]].total += count;
    node = child;
  }
  // After a-b, inserting a-c branches at a: a and the root go from 1 leaf to 2. A list that only
  // extends a leaf or ends inside a path adds none.
  for (int32_t n = branchedAt; n != kNoNode; n = up_[n].parent) ++nodes_[n].leafCount;
}

}  // namespace skarnel
