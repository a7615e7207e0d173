#include "engine/miner/chain_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace skarnel {
namespace {

using Ints = std::vector<int32_t>;

// Every chain of the table holds the parents and counts of the tree's chain,
// node after node in the order of the node links.
void expectSameChains(const FPTree& tree, const ChainTable& table, const std::string& where) {
  for (int32_t r = 0; r < tree.headerSize(); ++r) {
    std::vector<std::pair<int32_t, int32_t>> linked;
    for (int32_t x = tree.chain(r); x != kNoNode; x = tree.node(x).nodeLink)
      linked.emplace_back(tree.up(x).parent, tree.node(x).count);
    std::vector<std::pair<int32_t, int32_t>> held;
    for (const ChainTable::Link& x : table.chain(r)) held.emplace_back(x.parent, x.count);
    EXPECT_EQ(held, linked) << where << ", rank " << r;
  }
}

TEST(ChainTable, EmptyTreeHasEmptyChains) {
  const FPTree tree(3);
  const ChainTable table(tree);
  for (int32_t r = 0; r < 3; ++r) EXPECT_TRUE(table.chain(r).empty());
}

// Random trees, some with ranks that never occur (empty chains between full
// ones) and lists inserted again (counts added to existing nodes).
TEST(ChainTable, RandomTreesMatchTheNodeLinks) {
  std::mt19937 rng(99);
  for (int round = 0; round < 60; ++round) {
    const auto n = static_cast<int32_t>(1 + rng() % 300);
    FPTree tree(n);
    const auto lists = 1 + rng() % 400;
    for (size_t t = 0; t < lists; ++t) {
      Ints ranks;
      const auto length = 1 + rng() % 10;
      for (size_t k = 0; k < length; ++k) {
        const auto r = static_cast<int32_t>(rng() % static_cast<uint32_t>(n));
        if (r % 5 != 3) ranks.push_back(r);
      }
      std::sort(ranks.begin(), ranks.end());
      ranks.erase(std::unique(ranks.begin(), ranks.end()), ranks.end());
      Ints items;
      for (int32_t r : ranks) items.push_back(1000 + r);
      tree.insert_tree(items, ranks, 1 + static_cast<int32_t>(rng() % 5));
    }
    expectSameChains(tree, ChainTable(tree), "round " + std::to_string(round));
  }
}

}  // namespace
}  // namespace skarnel
