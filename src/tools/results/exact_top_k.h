// The true top K of every itemset size over a range of transactions, ties
// included: a second reference beside the miner's own result.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/itemset_pool.h"
#include "engine/transactions.h"

namespace skarnel::tools {

// One size's true top K.
struct ExactSize {
  // The K-th largest count among the size's itemsets of count >= 1; 0 when
  // fewer than K such itemsets exist (then all of them are listed).
  int32_t kthCount = 0;
  // Every itemset of the size whose count is at least kthCount (at least 1
  // when kthCount is 0), with its exact count; ordered by count descending,
  // then by items ascending (lexicographically). Items ascending in each.
  EntryArray itemsets;
};

// The top K of sizes 1..sizes over `window`, by pattern growth over prefix
// trees: a size's threshold is raised only from the K-th largest count among
// the itemsets of that size already counted, so no itemset at or above the
// final K-th count is ever cut. Memory grows with the number of itemsets tied
// at a low K-th count. REQUIRES: K >= 1, sizes >= 1.
std::vector<ExactSize> exactTopK(const TransactionBlock& window, int32_t K, int32_t sizes);

// How one output list compares with a size's true top K.
struct ExactComparison {
  int32_t falsePositives = 0;  // itemsets of the list missing from the top K
  int32_t falseNegatives = 0;  // itemsets of the top K missing from the list
};

// Items are compared, counts play no part. Each list holds distinct itemsets.
ExactComparison compareWithExact(const EntryArray& list, const ExactSize& exact);

}  // namespace skarnel::tools
