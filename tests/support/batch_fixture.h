// Batches built in memory, and the exact counts a batch tree must give.
#pragma once

#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "engine/batch_tree.h"
#include "engine/miner/first_pass.h"
#include "engine/transactions.h"

namespace skarnel::testing {

using Transactions = std::vector<std::vector<int32_t>>;

inline TransactionBlock makeBlock(int32_t numItem, const Transactions& transactions) {
  TransactionBlock block;
  block.numItem = numItem;
  for (const auto& t : transactions) {
    block.items.insert(block.items.end(), t.begin(), t.end());
    block.offsets.push_back(static_cast<int64_t>(block.items.size()));
  }
  return block;
}

// The batch tree from the batch's first pass with miner K `N`.
inline BatchTree makeBatchTree(const TransactionBlock& block, int32_t N, int32_t expectedK = 3) {
  return createFPTree(block, pass1(block, N, expectedK, block.numItem));
}

// Transactions first..first+count-1 of the file `path`, read by the engine's reader.
inline Transactions readTransactions(const std::string& path, int32_t numItem, int64_t first, int32_t count) {
  const TransactionBlock block = readRange(path, numItem, first, count, path + ": cannot be opened\n", 1);
  Transactions ts;
  for (int32_t t = 0; t < block.size(); ++t) ts.emplace_back(block[t].begin(), block[t].end());
  return ts;
}

// Number of transactions holding every item of `itemset`.
inline int32_t bruteForceCount(const Transactions& transactions, std::span<const int32_t> itemset) {
  int32_t count = 0;
  for (const auto& t : transactions) {
    bool all = std::all_of(itemset.begin(), itemset.end(), [&](int32_t item) {
      return std::find(t.begin(), t.end(), item) != t.end();
    });
    count += all ? 1 : 0;
  }
  return count;
}

}  // namespace skarnel::testing
