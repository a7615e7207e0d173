/*
 * Checks the FP-tree as a structure, apart from mining: insert_tree shares the common prefixes of
 * rank lists, adds counts along each path and keeps leaf counts, child lists and the chains per
 * rank up to date. render and renderChains turn a tree into short strings, so one comparison
 * covers shape, counts and order. Children and chains are expected in creation order, so the order
 * of the insertions decides the strings.
 */
#include "engine/miner/fp_tree.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace skarnel {
namespace {

using Ints = std::vector<int32_t>;

// Items x, y, z of ranks 0, 1, 2 carry the ids 10, 11, 12.
constexpr int32_t kFirstId = 10;

// insert_tree takes items and ranks as parallel lists. Ids that differ from their ranks make a
// mix-up of the two visible.
void insertRanks(FPTree& tree, const Ints& ranks, int32_t count = 1) {
  Ints items;
  for (int32_t r : ranks) items.push_back(kFirstId + r);
  tree.insert_tree(items, ranks, count);
}

char nameOf(int32_t item) { return static_cast<char>('x' + (item - kFirstId)); }

// "item:count/leafCount(children...)", children in list order.
std::string render(const FPTree& tree, int32_t n) {
  // The node n itself is left out, so a tree of the root alone renders as an empty string.
  std::string s;
  for (int32_t c = tree.node(n).children; c != kNoNode; c = tree.node(c).nextSibling) {
    if (!s.empty()) s += ",";
    const FPNode& node = tree.node(c);
    s += std::string(1, nameOf(node.item)) + ":" + std::to_string(node.count) + "/" + std::to_string(node.leafCount);
    std::string below = render(tree, c);
    if (!below.empty()) s += "(" + below + ")";
  }
  return s;
}

// Each chain as the items of its nodes' parents, in chain order ("-" for the root).
std::string renderChains(const FPTree& tree) {
  std::string s;
  for (int32_t r = 0; r < tree.headerSize(); ++r) {
    s += std::string(1, nameOf(kFirstId + r)) + ":";
    for (int32_t x = tree.chain(r); x != kNoNode; x = tree.node(x).nodeLink) {
      const int32_t p = tree.up(x).parent;
      s += p == FPTree::root ? '-' : nameOf(tree.node(p).item);
    }
    s += " ";
  }
  return s;
}

struct InsertCase {
  const char* name;
  std::vector<Ints> lists;  // ranks, each inserted with count 1
  const char* tree;
  int32_t rootLeaves;
  const char* chains;
};

// leafCount is the number of leaves at or below a node, and a bare root counts as one, so
// singlePath holds exactly when the root has 1. In the case of the growing leaf, [x,y] and [x,z]
// make two leaves, [x] ends at an inner node, and [x,y,z] hangs z under the leaf y: one leaf
// replaces another and the root stays at 2.
TEST(FPTree, InsertionShapesAndLeafCounts) {
  const InsertCase cases[] = {
      {"empty list into empty tree", {{}}, "", 1, "x: y: z: "},
      {"[x,y] twice", {{0, 1}, {0, 1}}, "x:2/1(y:2/1)", 1, "x:- y:x z: "},
      {"[x,y] then [x,z]", {{0, 1}, {0, 2}}, "x:2/2(y:1/1,z:1/1)", 2, "x:- y:x z:x "},
      {"[x] then [x,y]", {{0}, {0, 1}}, "x:2/1(y:1/1)", 1, "x:- y:x z: "},
      {"[x,y,z] then [x,y]", {{0, 1, 2}, {0, 1}}, "x:2/1(y:2/1(z:1/1))", 1, "x:- y:x z:y "},
      {"[x,z] then [y,z]", {{0, 2}, {1, 2}}, "x:1/1(z:1/1),y:1/1(z:1/1)", 2, "x:- y:- z:xy "},
      {"growing a leaf adds no leaf",
       {{0, 1}, {0, 2}, {0}, {0, 1, 2}},
       "x:4/2(y:2/1(z:1/1),z:1/1)",
       2,
       "x:- y:x z:xy "},
      {"a branch at the root", {{0, 1}, {0, 2}, {1}}, "x:2/2(y:1/1,z:1/1),y:1/1", 3, "x:- y:x- z:x "},
      {"empty list changes nothing", {{0, 1}, {}}, "x:1/1(y:1/1)", 1, "x:- y:x z: "},
  };
  for (const InsertCase& c : cases) {
    FPTree tree(3);
    for (const Ints& ranks : c.lists) insertRanks(tree, ranks);
    EXPECT_EQ(render(tree, FPTree::root), c.tree) << c.name;
    EXPECT_EQ(tree.node(FPTree::root).leafCount, c.rootLeaves) << c.name;
    EXPECT_EQ(tree.singlePath(), c.rootLeaves == 1) << c.name;
    EXPECT_EQ(renderChains(tree), c.chains) << c.name;
  }
}

TEST(FPTree, CountIsAddedAlongThePath) {
  FPTree tree(3);
  insertRanks(tree, {0, 1}, 5);
  insertRanks(tree, {0, 2}, 3);
  insertRanks(tree, {1}, 2);
  EXPECT_EQ(render(tree, FPTree::root), "x:8/2(y:5/1,z:3/1),y:2/1");
  // Each chain's total follows the insertions.
  const Ints totals = {8, 7, 3};
  for (int32_t r = 0; r < 3; ++r) {
    int32_t sum = 0;
    for (int32_t x = tree.chain(r); x != kNoNode; x = tree.node(x).nodeLink) sum += tree.node(x).count;
    // The total kept by the tree and the sum over the chain must agree: y has 5 under x and 2
    // under the root, 7 in all.
    EXPECT_EQ(tree.chainTotal(r), totals[r]) << r;
    EXPECT_EQ(sum, totals[r]) << r;
  }
}

// A parent with many children finds them through its index; the order of its
// child list and of the chains stays the creation order.
TEST(FPTree, WideParentKeepsChildOrder) {
  constexpr int32_t kWide = 40;
  FPTree tree(kWide);
  // The first pass creates the children from rank 39 down, so a child list sorted by rank would
  // fail. The second must find all 40 again; a missed lookup would add a node beyond the 41 and
  // leave a count at 1.
  for (int pass = 0; pass < 2; ++pass)
    for (int32_t r = kWide - 1; r >= 0; --r) tree.insert_tree(Ints{100 + r}, Ints{r}, 1);
  EXPECT_EQ(tree.nodeCount(), kWide + 1);
  EXPECT_EQ(tree.node(FPTree::root).leafCount, kWide);
  int32_t expected = 100 + kWide - 1;
  for (int32_t c = tree.node(FPTree::root).children; c != kNoNode; c = tree.node(c).nextSibling) {
    EXPECT_EQ(tree.node(c).item, expected--);
    EXPECT_EQ(tree.node(c).count, 2);
    EXPECT_EQ(tree.chain(tree.up(c).rank), c);
  }
}

TEST(FPTree, ResetLeavesOnlyTheRoot) {
  FPTree tree(3);
  insertRanks(tree, {0, 1});
  insertRanks(tree, {0, 2});
  // Resetting also sets a new number of header ranks, here 2 instead of 3. If old nodes survived,
  // the [x,y] inserted below would render x with a count of 3 instead of 1.
  tree.reset(2);
  EXPECT_EQ(tree.nodeCount(), 1);
  EXPECT_EQ(tree.chainTotal(0), 0);
  EXPECT_EQ(tree.headerSize(), 2);
  EXPECT_EQ(tree.chain(0), kNoNode);
  EXPECT_TRUE(tree.singlePath());
  insertRanks(tree, {0, 1});
  EXPECT_EQ(render(tree, FPTree::root), "x:1/1(y:1/1)");
  EXPECT_EQ(tree.headerItem(1), kFirstId + 1);
}

}  // namespace
}  // namespace skarnel
