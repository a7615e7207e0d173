/*
 * Counts in how many transactions of one batch each given itemset occurs, using an FP-tree of that
 * batch. buildTreeSet turns items into ranks through BatchRanks, leaves out itemsets with an item
 * that has no valid rank, lets countByAnchor count the rest and puts the results back in the
 * caller's order. Itemsets of size one need no tree, as the first pass already holds their
 * supports. The functions in `literal` answer the same question by walking the tree node by node,
 * one itemset at a time.
 */
#include "engine/stream/batch_tree.h"

#include <algorithm>
#include <cstddef>
#include <functional>

namespace skarnel {

namespace {

int32_t itemSupport(const FirstPass& pass, int32_t item) { return pass.supportOf(item); }

std::vector<int32_t> singleItemCounts(const FirstPass& pass, std::span<const std::span<const int32_t>> itemsets) {
  std::vector<int32_t> counts;
  counts.reserve(itemsets.size());
  for (std::span<const int32_t> itemset : itemsets) counts.push_back(itemSupport(pass, itemset[0]));
  return counts;
}

// Itemsets per part when their ranks are looked up side by side.
constexpr size_t kItemsetsPerPart = 4096;

// The ranks of every itemset whose items all occur (ranksOf), one after
// another, and which itemsets those are, in their order. The look-ups, which
// read every itemset's items, run in parts over the helpers.
struct OccurringRanks {
  std::vector<int32_t> ranks;
  std::vector<size_t> itemsets;
};

OccurringRanks occurringRanks(const FirstPass& pass, std::span<const std::span<const int32_t>> itemsets, int32_t size,
                              WorkerPool* helpers) {
  const auto width = static_cast<size_t>(size);
  OccurringRanks found{std::vector<int32_t>(itemsets.size() * width), {}};
  // One char per itemset, not vector<bool>: parts write their flags side by side, and packed bits
  // would make neighbours share a byte. The ranks are presized for the same reason, so each part
  // writes only its own range.
  std::vector<char> occurs(itemsets.size(), 0);
  const BatchRanks byId(pass);
  // Rounded up, so 10000 itemsets make 3 parts: 0-4095, 4096-8191 and 8192-9999. The last part
  // ends at the real size. Without helpers a single part covers everything.
  const size_t parts = helpers == nullptr ? 1 : (itemsets.size() + kItemsetsPerPart - 1) / kItemsetsPerPart;
  forEachIndex(helpers, parts, [&](size_t part) {
    const size_t end = part + 1 == parts ? itemsets.size() : (part + 1) * kItemsetsPerPart;
    for (size_t i = part * kItemsetsPerPart; i < end; ++i)
      occurs[i] = byId.ranksOf(itemsets[i].first(width), std::span(found.ranks).subspan(i * width, width)) ? 1 : 0;
  });
  // Closes the gaps in place, in ascending order: the target index never exceeds i, so no ranks
  // are overwritten before they are read. With width 2 and only itemsets 0 and 2 occurring, the
  // ranks at offset 4 move to offset 2 and `itemsets` becomes 0 2.
  for (size_t i = 0; i < itemsets.size(); ++i) {
    if (occurs[i] == 0) continue;
    std::copy_n(found.ranks.begin() + static_cast<std::ptrdiff_t>(i * width), width,
                found.ranks.begin() + static_cast<std::ptrdiff_t>(found.itemsets.size() * width));
    found.itemsets.push_back(i);
  }
  found.ranks.resize(found.itemsets.size() * width);
  return found;
}

bool allMarked(std::span<const int32_t> marks) {
  return std::all_of(marks.begin(), marks.end(), [](int32_t m) { return m != 0; });
}

}  // namespace

// Builds an array from item id to rank, whose size follows the largest id and not the number of
// items. When that id reaches kTableIds the table stays empty, which bounds its memory. Ids in the
// gaps keep kNoRank.
BatchRanks::BatchRanks(const FirstPass& pass) : pass_(pass) {
  int32_t largest = -1;
  for (int32_t r = 0; r < pass.headerTableSize; ++r) largest = std::max(largest, pass.largeItem1[r]);
  if (largest >= kTableIds) return;
  table_.assign(static_cast<size_t>(largest) + 1, kNoRank);
  for (int32_t r = 0; r < pass.headerTableSize; ++r) table_[static_cast<size_t>(pass.largeItem1[r])] = r;
}

namespace {

// Puts a before b when b ranks higher; no branch on the ranks.
inline void higherFirst(int32_t& a, int32_t& b) {
  const int32_t high = std::max(a, b);
  b = std::min(a, b);
  a = high;
}

// The ranks descending: sorting networks up to five (the ranks of one
// itemset are in no order the branches could learn), an insertion sort past.
void sortDescending(std::span<int32_t> r) {
  switch (r.size()) {
    case 0:
    case 1:
      return;
    case 2:
      higherFirst(r[0], r[1]);
      return;
    case 3:
      // For example 2 5 9 becomes 5 2 9, then 9 2 5, then 9 5 2.
      higherFirst(r[0], r[1]);
      higherFirst(r[0], r[2]);
      higherFirst(r[1], r[2]);
      return;
    case 4:
      // Orders both pairs, then brings the highest to the front and the lowest to the end; the
      // last step settles the middle two. 1 4 3 2 becomes 4 1 3 2, then 4 2 3 1, then 4 3 2 1.
      higherFirst(r[0], r[1]);
      higherFirst(r[2], r[3]);
      higherFirst(r[0], r[2]);
      higherFirst(r[1], r[3]);
      higherFirst(r[1], r[2]);
      return;
    case 5:
      higherFirst(r[0], r[1]);
      higherFirst(r[3], r[4]);
      higherFirst(r[2], r[4]);
      higherFirst(r[2], r[3]);
      higherFirst(r[0], r[3]);
      higherFirst(r[0], r[2]);
      higherFirst(r[1], r[4]);
      higherFirst(r[1], r[3]);
      higherFirst(r[1], r[2]);
      return;
    default:
      for (size_t k = 1; k < r.size(); ++k) {
        const int32_t x = r[k];
        size_t j = k;
        for (; j > 0 && r[j - 1] < x; --j) r[j] = r[j - 1];
        r[j] = x;
      }
  }
}

}  // namespace

// Nearly every itemset looked up has all its items in the batch: the ranks
// are all read before one test, then sorted.
bool BatchRanks::ranksOf(std::span<const int32_t> itemset, std::span<int32_t> ranks) const {
  bool occur = true;
  for (size_t k = 0; k < itemset.size(); ++k) {
    const int32_t r = rankOf(itemset[k]);
    // A rank at or past headerTableSize counts as missing too. On false, `ranks` is left filled
    // but unsorted, and the caller must not use it.
    occur &= r != kNoRank && r < pass_.headerTableSize;
    ranks[k] = r;
  }
  if (!occur) return false;
  sortDescending(ranks.first(itemset.size()));
  return true;
}

BatchTree createFPTree(const TransactionBlock& batch, FirstPass pass) {
  FPTree tree = buildTree(batch, pass);  // the same insertion as the miner's main tree
  // `pass` is moved only here because buildTree needs it first. The tables stay null until
  // withTables makes them.
  return BatchTree{std::move(pass), std::move(tree), nullptr};
}

void withTables(BatchTree& batchTree) { batchTree.tables = std::make_shared<const TreeTables>(batchTree.tree); }

// The reference points into batchTree or into `made`, so both must outlive its use. Tables made
// here are not kept in batchTree: each call of buildTreeSet without withTables before it builds
// them anew.
const TreeTables& tablesOf(const BatchTree& batchTree, std::optional<TreeTables>& made) {
  if (batchTree.tables) return *batchTree.tables;
  if (!made) made.emplace(batchTree.tree);
  return *made;
}

std::vector<int32_t> buildTreeSet(const BatchTree& batchTree, std::span<const std::span<const int32_t>> itemsets,
                                  int32_t size, CountingWay way, const CountSpread& spread) {
  if (size == 1) return singleItemCounts(batchTree.pass, itemsets);
  std::vector<int32_t> counts(itemsets.size(), 0);
  const OccurringRanks occurring = occurringRanks(batchTree.pass, itemsets, size, spread.helpers);
  std::optional<TreeTables> made;
  const std::vector<int32_t> found =
      countByAnchor(batchTree.tree, tablesOf(batchTree, made), occurring.ranks, size, way, spread);
  // found[k] belongs to the k-th occurring itemset, not the k-th given one; those left out keep
  // the count 0.
  for (size_t k = 0; k < occurring.itemsets.size(); ++k) counts[occurring.itemsets[k]] = found[k];
  return counts;
}

namespace literal {

int32_t isContainOneItem(int32_t item, std::span<const int32_t> itemset, std::span<int32_t> marks) {
  // Marks the first match only, so the items of an itemset must be distinct: the second position
  // of 4 4 could never be marked.
  for (size_t p = 0; p < itemset.size(); ++p) {
    if (itemset[p] == item) {
      marks[p] = 1;
      return 1;
    }
  }
  return 0;
}

int32_t doNode(const FPTree& tree, int32_t node, std::span<const int32_t> itemset, std::span<int32_t> marks) {
  // Climbs from the parent and stops before the root, the node without a parent. The item of
  // `node` itself is not looked at, so the caller must have marked it, and `node` must not be the
  // root.
  for (int32_t p = tree.up(node).parent; tree.up(p).parent != kNoNode; p = tree.up(p).parent)
    isContainOneItem(tree.node(p).item, itemset, marks);
  if (allMarked(marks)) return tree.node(node).count;
  if (tree.node(node).children == kNoNode) return 0;
  return exploreChild(tree, node, itemset, marks);
}

int32_t exploreChild(const FPTree& tree, int32_t node, std::span<const int32_t> itemset,
                     std::span<const int32_t> marks) {
  if (tree.node(node).children == kNoNode) return 0;
  int32_t sum = 0;
  std::vector<int32_t> scratch(marks.size());
  for (int32_t c = tree.node(node).children; c != kNoNode; c = tree.node(c).nextSibling) {
    // Each child starts from the marks of the path above it; without the copy, items found under
    // one sibling would count for the next.
    std::copy(marks.begin(), marks.end(), scratch.begin());
    // A child that completes the itemset adds its whole count and is not descended, since the
    // nodes below it share those transactions. With only item 2 unmarked, a child 2 of count 3 and
    // a child 4 holding a 2 of count 1 give 3 + 1 = 4.
    if (isContainOneItem(tree.node(c).item, itemset, scratch) == 1 && allMarked(scratch))
      sum += tree.node(c).count;
    else
      sum += exploreChild(tree, c, itemset, scratch);
  }
  return sum;
}

namespace {

// The anchor's position: the item of smallest support, among equal supports
// the one of highest rank.
size_t anchorPosition(const FirstPass& pass, std::span<const int32_t> itemset) {
  size_t anchor = 0;
  for (size_t p = 0; p < itemset.size(); ++p) {
    const int32_t s = itemSupport(pass, itemset[p]);
    const int32_t sa = itemSupport(pass, itemset[anchor]);
    // Supports 7 3 3 with ranks 0 4 6 move the anchor from position 0 to 1, then to 2 by the
    // higher rank.
    if (s < sa || (s == sa && pass.rankOfItem(itemset[p]) > pass.rankOfItem(itemset[anchor]))) anchor = p;
  }
  return anchor;
}

}  // namespace

std::vector<int32_t> buildTreeSet(const BatchTree& batchTree, std::span<const std::span<const int32_t>> itemsets,
                                  int32_t size) {
  if (size == 1) return singleItemCounts(batchTree.pass, itemsets);
  const FPTree& tree = batchTree.tree;
  std::vector<int32_t> counts(itemsets.size(), 0);
  std::vector<int32_t> marks(static_cast<size_t>(size));
  for (size_t i = 0; i < itemsets.size(); ++i) {
    const std::span<const int32_t> itemset = itemsets[i].first(static_cast<size_t>(size));
    const size_t anchor = anchorPosition(batchTree.pass, itemset);
    for (int32_t n = tree.chain(batchTree.pass.rankOfItem(itemset[anchor])); n != kNoNode; n = tree.node(n).nodeLink) {
      // doNode leaves the ancestors of the previous node marked, so the marks start afresh at
      // every node of the chain, with just the anchor set.
      std::fill(marks.begin(), marks.end(), 0);
      marks[anchor] = 1;
      counts[i] += doNode(tree, n, itemset, marks);
    }
  }
  return counts;
}

}  // namespace literal

}  // namespace skarnel
