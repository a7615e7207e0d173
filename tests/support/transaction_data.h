// Transactions in tests: built in memory, written as a data file, and the
// brute-force support count every exact result is checked against.
#pragma once

#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "engine/transactions.h"

namespace skarnel::testing {

using Transactions = std::vector<std::vector<int32_t>>;

// The block of `transactions` over the items 0..numItem-1, as the reader
// would give it after `longestBefore` (the longest transaction before it).
inline TransactionBlock makeBlock(int32_t numItem, const Transactions& transactions, int32_t longestBefore = 0) {
  TransactionBlock block;
  block.numItem = numItem;
  block.longestBefore = longestBefore;
  for (const auto& t : transactions) {
    block.items.insert(block.items.end(), t.begin(), t.end());
    block.offsets.push_back(static_cast<int64_t>(block.items.size()));
  }
  return block;
}

// The data file's text of `transactions`: per line the length, then the ids.
inline std::string dataText(const Transactions& transactions) {
  std::string text;
  for (const auto& t : transactions) {
    text += std::to_string(t.size());
    for (int32_t id : t) text += ' ' + std::to_string(id);
    text += '\n';
  }
  return text;
}

// `count` transactions drawn from a fixed cycle of seven shapes over the
// items 0..5, starting `shift` shapes further on.
inline Transactions cycleData(int count, int shift = 0) {
  const Transactions shapes = {{0, 1, 2}, {1, 2}, {0, 3}, {2, 4, 5}, {1, 3, 5}, {0, 1}, {4}};
  Transactions data;
  for (int t = 0; t < count; ++t) data.push_back(shapes[static_cast<size_t>(t * 3 + t / 7 + shift) % shapes.size()]);
  return data;
}

// Number of `transactions` holding every item of `itemset`.
inline int32_t bruteForceCount(std::span<const std::vector<int32_t>> transactions, std::span<const int32_t> itemset) {
  int32_t count = 0;
  for (const auto& t : transactions) {
    const bool all = std::all_of(itemset.begin(), itemset.end(),
                                 [&](int32_t item) { return std::find(t.begin(), t.end(), item) != t.end(); });
    count += all ? 1 : 0;
  }
  return count;
}

}  // namespace skarnel::testing
