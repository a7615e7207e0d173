// The top-K miner's entry: one run over a range of transactions held in memory.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "itemset_pool.h"
#include "miner/first_pass.h"
#include "transactions.h"

namespace skarnel {

struct MinerResult {
  // `sizes` arrays; perSize[s-1] holds the results of size s (its length is
  // the size's result count). Size 1 in rank order; larger sizes in list
  // order (non-increasing count, among equal counts the itemset offered last
  // first), cut after the N-th itemset and its ties. Items of sizes >= 2 are
  // in the miner's order (the item added last first).
  std::vector<EntryArray> perSize;
  FirstPass firstPass;  // the run's first pass, for the batch tree
  int32_t N = 0;        // the run's K: min(requestedK, numItem)
};

// Re-reads tokens 1-9 of `configPath`, sets N = min(requestedK, numItem),
// empties the file named `outFile`, mines `range` and returns the results.
// Throws RunError: the configuration errors; "Can't open data file, <outFile>.\n"
// (status 1) when outFile cannot be created.
// REQUIRES: requestedK >= 1, range not empty, sizes >= 1.
MinerResult processBOMO(const std::string& configPath, const TransactionBlock& range,
                        int32_t requestedK, int32_t sizes);

}  // namespace skarnel
