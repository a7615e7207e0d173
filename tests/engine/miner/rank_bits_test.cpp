#include "engine/miner/rank_bits.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "support/miner_test_support.h"
#include "support/transaction_data.h"

namespace skarnel {
namespace {

using Ints = std::vector<int32_t>;
using testing::Transactions;

// The ranks of each transaction, by the first pass's table.
std::vector<std::vector<bool>> holds(const Transactions& ts, const FirstPass& pass) {
  std::vector<std::vector<bool>> held;
  for (const Ints& t : ts) {
    held.emplace_back(static_cast<size_t>(pass.headerTableSize), false);
    for (int32_t id : t) held.back()[static_cast<size_t>(pass.rankOfItem(id))] = true;
  }
  return held;
}

// Every pair count, row word and column against counting the transactions
// one by one; onePath against the main tree built.
void expectSameAsCounting(const Transactions& ts, int32_t numItem, const std::string& where) {
  const TransactionBlock block = testing::makeBlock(numItem, ts);
  const FirstPass pass = pass1(block, 1, 3, numItem);
  const RankBits bits(block, pass);
  const std::vector<std::vector<bool>> held = holds(ts, pass);
  ASSERT_EQ(bits.ranks(), pass.headerTableSize) << where;
  Ints row;
  for (int32_t i = 0; i < bits.ranks(); ++i) {
    EXPECT_EQ(bits.item(i), pass.largeItem1[i]) << where;
    EXPECT_EQ(bits.support(i), pass.support1[i]) << where;
    bits.pairRow(i, row);
    Ints counted(static_cast<size_t>(i), 0);
    Ints holding;
    for (size_t t = 0; t < ts.size(); ++t) {
      if (!held[t][i]) continue;
      holding.push_back(static_cast<int32_t>(t));
      for (int32_t k = 0; k < i; ++k) counted[k] += held[t][k] ? 1 : 0;
    }
    EXPECT_EQ(row, counted) << where << ", rank " << i;
    Ints visited;
    bits.forEachHolding(i, [&](int32_t t) { visited.push_back(t); });
    EXPECT_EQ(visited, holding) << where << ", rank " << i;
  }
  for (size_t t = 0; t < ts.size(); ++t)
    for (int32_t r = 0; r < bits.ranks(); ++r) {
      const uint64_t word = bits.word(static_cast<int32_t>(t), r / RankBits::kWordBits);
      ASSERT_EQ(((word >> (r % RankBits::kWordBits)) & 1) != 0, held[t][r]) << where << ", transaction " << t;
    }
  EXPECT_EQ(bits.onePath(), buildTree(block, pass).singlePath()) << where;
}

// Random ranges, sparse and dense, over fewer and more ranks than a word
// holds, and with more transactions than a column word holds.
TEST(RankBits, RandomRangesMatchCountingTheTransactions) {
  std::mt19937 rng(4242);
  for (int round = 0; round < 60; ++round) {
    const int32_t numItem = 1 + static_cast<int32_t>(rng() % 150);
    const int32_t count = 1 + static_cast<int32_t>(rng() % 200);
    const int32_t longest = 1 + static_cast<int32_t>(rng() % numItem);
    const Transactions ts = miner_test::randomTransactions(rng, numItem, count, longest);
    expectSameAsCounting(ts, numItem, "round " + std::to_string(round));
  }
}

// The subsets of chosen ranks (none, one, up to the most, below and above a
// word's 64 ranks) that the transactions holding a rank hold, against
// packing each transaction's subset in turn.
TEST(RankBits, SubsetCountsMatchPackingEachTransaction) {
  std::mt19937 rng(1717);
  for (int round = 0; round < 80; ++round) {
    const int32_t numItem = 2 + static_cast<int32_t>(rng() % 140);
    const auto count = 1 + static_cast<int32_t>(rng() % 300);
    const Transactions ts = miner_test::randomTransactions(rng, numItem, count, numItem);
    const TransactionBlock block = testing::makeBlock(numItem, ts);
    const FirstPass pass = pass1(block, 1, 3, numItem);
    const RankBits bits(block, pass);
    const std::vector<std::vector<bool>> held = holds(ts, pass);
    Ints ranks(static_cast<size_t>(bits.ranks()));
    std::iota(ranks.begin(), ranks.end(), 0);
    std::shuffle(ranks.begin(), ranks.end(), rng);
    const auto m = std::min<size_t>(rng() % (RankBits::kMostChosen + 1), ranks.size() - 1);
    const int32_t i = ranks[m];
    const Ints chosen(ranks.begin(), ranks.begin() + static_cast<long>(m));
    Ints cells;
    bits.subsetCounts(i, chosen, cells);
    Ints packed(size_t{1} << m, 0);
    for (size_t t = 0; t < ts.size(); ++t) {
      if (!held[t][i]) continue;
      uint32_t p = 0;
      for (size_t j = 0; j < m; ++j) p |= held[t][chosen[j]] ? uint32_t{1} << j : 0;
      ++packed[p];
    }
    EXPECT_EQ(cells, packed) << "round " << round << ", rank " << i << ", " << m << " chosen";
  }
}

// One path or not: prefixes of one rank order (with repeats), and the same
// with one transaction that leaves the path, at its last word, past it, or
// by a missing rank below its highest.
TEST(RankBits, OnePathIsTheMainTreesSinglePath) {
  std::mt19937 rng(99);
  for (int round = 0; round < 40; ++round) {
    const int32_t numItem = 2 + static_cast<int32_t>(rng() % 140);
    Ints path(static_cast<size_t>(numItem));
    std::iota(path.begin(), path.end(), 0);
    Transactions ts;
    // Ids 0.. get falling supports, so the path is also the rank order.
    for (int32_t length = numItem; length >= 1; length -= 1 + static_cast<int32_t>(rng() % 5))
      for (int copies = 0; copies <= round % 3; ++copies) ts.emplace_back(path.begin(), path.begin() + length);
    std::shuffle(ts.begin(), ts.end(), rng);
    expectSameAsCounting(ts, numItem, "round " + std::to_string(round) + ", the path");
    Transactions off = ts;
    Ints leaving = off[rng() % off.size()];
    if (leaving.size() >= 2) {
      leaving.erase(leaving.begin() + static_cast<long>(rng() % (leaving.size() - 1)));
      off.push_back(leaving);
      expectSameAsCounting(off, numItem, "round " + std::to_string(round) + ", a rank missing");
    }
  }
}

}  // namespace
}  // namespace skarnel
