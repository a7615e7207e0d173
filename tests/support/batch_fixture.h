// Batch trees built in memory, and transactions read back from a data file.
#pragma once

#include <cstdint>
#include <string>

#include "engine/miner/first_pass.h"
#include "engine/stream/batch_tree.h"
#include "engine/transactions.h"
#include "support/transaction_data.h"

namespace skarnel::testing {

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

}  // namespace skarnel::testing
