#include "engine/miner/pair_counts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace skarnel {
namespace {

using Ints = std::vector<int32_t>;

// A tree of `lists` (ranks, each inserted with its count); item r carries id 100 + r.
FPTree treeOf(int32_t headerSize, const std::vector<std::pair<Ints, int32_t>>& lists) {
  FPTree tree(headerSize);
  for (const auto& [ranks, count] : lists) {
    Ints items;
    for (int32_t r : ranks) items.push_back(100 + r);
    tree.insert_tree(items, ranks, count);
  }
  return tree;
}

// The pair counts by walking up from every node, and the path bits likewise;
// each chain holds the nodes of its rank with their bits and counts.
void expectSameAsWalkingUp(const FPTree& tree, const PairCounts& pairs, const std::string& where) {
  std::vector<Ints> rows(static_cast<size_t>(tree.headerSize()));
  for (int32_t i = 0; i < tree.headerSize(); ++i) rows[i].assign(static_cast<size_t>(i), 0);
  for (int32_t x = 1; x < tree.nodeCount(); ++x) {
    const int32_t i = tree.up(x).rank;
    uint64_t bits = i < PairCounts::kPathBitRanks ? uint64_t{1} << i : 0;
    for (int32_t a = tree.up(x).parent; a != FPTree::root; a = tree.up(a).parent) {
      const int32_t k = tree.up(a).rank;
      rows[i][k] += tree.node(x).count;
      if (k < PairCounts::kPathBitRanks) bits |= uint64_t{1} << k;
    }
    EXPECT_EQ(pairs.pathBits(x), bits) << where << ", node " << x;
  }
  for (int32_t i = 0; i < tree.headerSize(); ++i) {
    const auto row = pairs.row(i);
    EXPECT_EQ(Ints(row.begin(), row.end()), rows[i]) << where << ", rank " << i;
    std::set<int32_t> nodes;
    for (int32_t x = tree.chain(i); x != kNoNode; x = tree.node(x).nodeLink) nodes.insert(x);
    std::set<int32_t> held;
    for (const PairCounts::ChainNode& x : pairs.chain(i)) {
      held.insert(x.node);
      EXPECT_TRUE(x.pathBits == pairs.pathBits(x.node) && x.count == tree.node(x.node).count)
          << where << ", node " << x.node;
    }
    EXPECT_EQ(held, nodes) << where << ", chain " << i;
    EXPECT_EQ(pairs.chain(i).size(), nodes.size()) << where << ", chain " << i;
  }
}

TEST(PairCounts, SmallTrees) {
  struct Case {
    const char* name;
    int32_t headerSize;
    std::vector<std::pair<Ints, int32_t>> lists;
    std::vector<Ints> rows;  // rows 1.. (row 0 is empty)
  } cases[] = {
      {"root only", 3, {}, {{0}, {0, 0}}},
      {"one path", 3, {{{0, 1, 2}, 2}}, {{2}, {2, 2}}},
      {"a branch under the root", 3, {{{0, 2}, 1}, {{1, 2}, 4}}, {{0}, {1, 4}}},
      {"shared prefix and a sibling", 4, {{{0, 1, 3}, 1}, {{0, 2, 3}, 2}, {{0, 1}, 5}}, {{6}, {2, 0}, {3, 1, 2}}},
  };
  for (const Case& c : cases) {
    const FPTree tree = treeOf(c.headerSize, c.lists);
    const PairCounts pairs(tree);
    for (size_t i = 1; i < static_cast<size_t>(c.headerSize); ++i) {
      const auto row = pairs.row(static_cast<int32_t>(i));
      EXPECT_EQ(Ints(row.begin(), row.end()), c.rows[i - 1]) << c.name << ", rank " << i;
    }
    expectSameAsWalkingUp(tree, pairs, c.name);
  }
}

// Random trees, narrow and deep, and wider than the path bits, with small
// and large counts.
TEST(PairCounts, RandomTreesMatchWalkingUp) {
  std::mt19937 rng(99);
  for (int round = 0; round < 80; ++round) {
    const int32_t n = 1 + static_cast<int32_t>(rng() % (round % 2 == 0 ? 12 : 150));
    std::vector<std::pair<Ints, int32_t>> lists;
    // Some with chains long enough to be summed a byte of bits at a time.
    const int listCount = 1 + static_cast<int>(rng() % (round % 4 == 3 ? 800 : 80));
    for (int l = 0; l < listCount; ++l) {
      std::set<int32_t> ranks;
      const auto length = 1 + rng() % static_cast<uint32_t>(n);
      // Low ranks more often, as in a tree ranked by support.
      while (ranks.size() < length) ranks.insert(static_cast<int32_t>(rng() % (1 + rng() % static_cast<uint32_t>(n))));
      // Counts of one or a few bits, and some of many.
      const int32_t count = 1 + static_cast<int32_t>(rng() % (round % 3 == 2 ? 100000 : 5));
      lists.emplace_back(Ints(ranks.begin(), ranks.end()), count);
    }
    const FPTree tree = treeOf(n, lists);
    expectSameAsWalkingUp(tree, PairCounts(tree), "round " + std::to_string(round));
  }
}

}  // namespace
}  // namespace skarnel
