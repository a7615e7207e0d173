// Routines beside the main run, which never calls them: a transaction reader,
// a scan-based support counter, a per-transaction update of one size of the
// window store, a subset enumerator, a printer of one stored count and two
// self-tests that print fixed examples.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "engine/base/log.h"
#include "engine/itemset_pool.h"
#include "engine/store_pool.h"
#include "engine/stream/candidates.h"
#include "engine/transactions.h"

namespace skarnel {

// Transactions that readData skips before it reads.
inline constexpr int32_t noOfSkip = 0;

// One transaction as these readers hold it.
struct Transaction {
  int32_t length = 0;          // number of items
  std::vector<int32_t> items;  // the items in file order
};

// The next transaction of `file`. Bad data or the end of the file end the
// run as the reader reports them (status 1).
Transaction readTrans(TransactionReader& file);

// The first `n` transactions of `fileName` after noOfSkip skipped ones, in
// file order. Throws RunError("File <name> cannot be opened!\n", 0) when the
// file cannot be opened; bad data as readTrans.
std::vector<Transaction> readData(const std::string& fileName, int32_t n, int32_t numItem);

// True when `t` holds every item of `itemset`: one merge of the two lists.
// REQUIRES: both ascending, itemset not empty; otherwise the answer follows
// the merge (the transaction 1 3 5 does not contain the itemset 5 1).
bool isContain(const Transaction& t, std::span<const int32_t> itemset);

// The number of transactions first..last (inclusive, from 0) of `fileName`
// that contain the first `size` ids of `itemset` by isContain: exact for
// files whose transactions list their items in ascending order (the items are
// not sorted). Throws RunError("File <name> does not exist!\n", 1) when the
// file cannot be opened; bad data as readTrans.
int32_t findCountBatch(std::span<const int32_t> itemset, int32_t size, const std::string& fileName, int32_t first,
                       int32_t last, int32_t numItem);

// The k-item subsets of `trans`, in lexicographic order of their positions,
// each keeping the transaction's order of items; none when k > the length or
// k < 0. Throws RunError(kOutOfMemory, 1) when their number does not fit in
// 32 bits (it could not be held anyway).
std::vector<std::vector<int32_t>> possibleItemset(std::span<const int32_t> trans, int32_t k);

// Counts one occurrence of the first pool.size() ids of `itemset`
// (ascending) in `pool` at transaction index `t` (from 0). A stored
// itemset gets count + 1 and nothing is printed. Otherwise, when the pool
// holds more entries than bounds.n0[size-1] (size: pool.size()) and more than that many
// transactions have been seen (t + 1), the pool is pruned first as the batch
// pruning does (pruneBySupport, bounds.kd being topK + D, updating
// supportThreshold[size-1], its lines on both streams of `log`); then the
// itemset is appended to its bucket with count 1.
void skarnel_doMainStep(int32_t t, StorePool& pool, std::span<const int32_t> itemset, const PruningBounds& bounds,
                        std::vector<double>& supportThreshold, Log& log);

// Prints "##### Itemset ", each id with "%d ", then " - count : <count>\n"
// for the first stored itemset with the first pool.size() ids of `itemset`,
// or " does not exist!\n"; every fragment to standard output, then to the log.
void printItemsetCount(Log& log, const StorePool& pool, std::span<const int32_t> itemset);

// Self-test: the 3-item subsets of the transaction 0 1 2 3 4 5, printed to `out`.
void test(Output& out);

// Self-test: quicksort_i on the values 3 5 1 7 2 with the index 0 1 2 3 4,
// before and after, printed to `out`.
void test2(Output& out);

}  // namespace skarnel
