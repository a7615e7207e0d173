/*
 * Reads transactions from files, counts how often an itemset occurs in them, and keeps running
 * counts of itemsets in a bucketed store. The file readers copy what they get from a
 * TransactionReader into Transaction objects, which isContain tests with a single merge pass. The
 * store update and the count printer find an itemset the same way: bucketOf picks its bucket, then
 * a linear scan compares ids. Two small demonstrations at the end print the results of the subset
 * enumeration and the index sort.
 */
#include "engine/stream/auxiliary.h"

#include <algorithm>
#include <numeric>
#include <optional>

#include "engine/base/errors.h"
#include "engine/sorting.h"
#include "engine/stream/bounds.h"
#include "engine/stream/candidates.h"

namespace skarnel {

namespace {

// Transactions findCountBatch holds at a time: few enough to bound its memory,
// enough that each read costs little per transaction.
constexpr int32_t kCountChunk = 4096;

// Copies the items, so the result stays valid after the block it was read from is gone.
Transaction toTransaction(std::span<const int32_t> items) {
  return {static_cast<int32_t>(items.size()), std::vector<int32_t>(items.begin(), items.end())};
}

// The position of the first itemset of `bucket` with those ids, or none.
std::optional<size_t> findStored(const StoreBucket& bucket, std::span<const int32_t> ids) {
  for (size_t k = 0; k < bucket.size(); ++k)
    if (bucket.holds(k, ids)) return k;
  return std::nullopt;
}

// Moves `positions` (ascending, over a transaction of `length` items) to the
// next combination in lexicographic order; false when it is the last.
bool nextCombination(std::vector<int32_t>& positions, int32_t length) {
  const auto k = static_cast<int32_t>(positions.size());
  // Position p can reach at most length - k + p, since the positions after it need room. The
  // rightmost one that can still move advances, and those after it restart just behind it. With
  // length 6 and k 3, {0, 4, 5} becomes {1, 2, 3}; {3, 4, 5} is the last.
  for (int32_t p = k - 1; p >= 0; --p) {
    if (positions[p] + 1 > length - k + p) continue;
    ++positions[p];
    for (int32_t q = p + 1; q < k; ++q) positions[q] = positions[p] + (q - p);
    return true;
  }
  return false;
}

void printInts(Output& out, std::span<const int32_t> values) {
  for (int32_t v : values) out.print("%d ", v);
}

}  // namespace

Transaction readTrans(TransactionReader& file) {
  const TransactionBlock one = file.read(1);
  return toTransaction(one[0]);
}

std::vector<Transaction> readData(const std::string& fileName, int32_t n, int32_t numItem) {
  TransactionReader file(fileName, numItem, "File " + fileName + " cannot be opened!\n", 0);
  file.skip(noOfSkip);
  const TransactionBlock block = file.read(n);
  std::vector<Transaction> all;
  all.reserve(static_cast<size_t>(block.size()));
  for (int32_t t = 0; t < block.size(); ++t) all.push_back(toTransaction(block[t]));
  return all;
}

// Needs both sequences in ascending order and a non-empty itemset. Items below the wanted one are
// passed over; a greater one proves it absent. For {1, 3, 5} and {3, 4}, 3 matches, then 5 exceeds
// 4 and ends the search.
bool isContain(const Transaction& t, std::span<const int32_t> itemset) {
  size_t i = 0;
  for (int32_t item : t.items) {
    if (item == itemset[i]) {
      if (++i == itemset.size()) return true;
    } else if (itemset[i] < item) {
      return false;
    }
  }
  return false;
}

int32_t findCountBatch(std::span<const int32_t> itemset, int32_t size, const std::string& fileName, int32_t first,
                       int32_t last, int32_t numItem) {
  TransactionReader file(fileName, numItem, "File " + fileName + " does not exist!\n", 1);
  file.skip(first);
  const std::span<const int32_t> wanted = itemset.first(static_cast<size_t>(size));
  Transaction t;
  int32_t count = 0;
  // Both ends are included, and the 64-bit count keeps the subtraction from overflowing. For first
  // 0 and last 9999, the reads ask for 4096, 4096 and 1808 transactions; last below first reads
  // nothing and gives 0.
  for (int64_t left = int64_t{last} - first + 1; left > 0; left -= kCountChunk) {
    const TransactionBlock block = file.read(static_cast<int32_t>(std::min<int64_t>(left, kCountChunk)));
    for (int32_t b = 0; b < block.size(); ++b) {
      t.length = static_cast<int32_t>(block[b].size());
      t.items.assign(block[b].begin(), block[b].end());
      if (isContain(t, wanted)) ++count;
    }
  }
  return count;
}

std::vector<std::vector<int32_t>> possibleItemset(std::span<const int32_t> trans, int32_t k) {
  const auto length = static_cast<int32_t>(trans.size());
  if (k < 0 || k > length) return {};
  const int32_t number = noOfCombination(length, k);
  // Must come before the reserve below, where a negative number cast to size_t would become a huge
  // request.
  if (number < 0) throw RunError(kOutOfMemory, 1);
  std::vector<int32_t> positions(static_cast<size_t>(k));
  std::iota(positions.begin(), positions.end(), 0);
  std::vector<std::vector<int32_t>> subsets;
  subsets.reserve(static_cast<size_t>(number));
  while (static_cast<int32_t>(subsets.size()) < number) {
    std::vector<int32_t>& subset = subsets.emplace_back();
    subset.reserve(static_cast<size_t>(k));
    for (int32_t p : positions) subset.push_back(trans[p]);
    if (!nextCombination(positions, length)) break;
  }
  return subsets;
}

// Counts one more occurrence of the itemset, whose first pool.size() ids are used. A stored
// itemset only has its count raised, so pruning can happen only when a new one arrives.
void skarnel_doMainStep(int32_t t, StorePool& pool, std::span<const int32_t> itemset, const PruningBounds& bounds,
                        std::vector<double>& supportThreshold, Log& log) {
  const int32_t size = pool.size();
  const std::span<const int32_t> ids = itemset.first(static_cast<size_t>(size));
  StoreBucket& bucket = pool.bucket(bucketOf(ids));
  if (const std::optional<size_t> stored = findStored(bucket, ids)) {
    bucket.setCount(*stored, bucket.count(*stored) + 1);
    return;
  }
  const int32_t cap = bounds.n0[size - 1];
  // Both conditions must hold: more entries than the cap, and t + 1 past it. With a cap of 100,
  // pruning starts at t = 100 at the earliest. The new itemset is appended afterwards, so this
  // pruning cannot remove it.
  if (cap < pool.totalEntries() && int64_t{t} + 1 > cap)
    pruneBySupport(pool, t, bounds, supportThreshold[size - 1], log);
  bucket.append(ids, 1, 1);
}

void printItemsetCount(Log& log, const StorePool& pool, std::span<const int32_t> itemset) {
  const std::span<const int32_t> ids = itemset.first(static_cast<size_t>(pool.size()));
  log.both("##### Itemset ");
  for (int32_t id : ids) log.both("%d ", id);
  const StoreBucket& bucket = pool.bucket(bucketOf(ids));
  if (const std::optional<size_t> stored = findStored(bucket, ids))
    log.both(" - count : %d\n", bucket.count(*stored));
  else
    log.both(" does not exist!\n");
}

// Choosing 3 of 6 items gives 20 subsets, from 0 1 2 to 3 4 5 in lexicographic order.
void test(Output& out) {
  const std::vector<int32_t> trans = {0, 1, 2, 3, 4, 5};
  const int32_t size = 3;
  out.write("Trans: ");
  printInts(out, trans);
  out.print("\nitemset size : %d\n", size);
  const std::vector<std::vector<int32_t>> subsets = possibleItemset(trans, size);
  out.print("No. of outputs: %d\n", static_cast<int32_t>(subsets.size()));
  for (size_t i = 0; i < subsets.size(); ++i) {
    out.print("%d. \t", static_cast<int32_t>(i));
    printInts(out, subsets[i]);
    out.write("\n");
  }
}

void test2(Output& out) {
  std::vector<int32_t> value = {3, 5, 1, 7, 2};
  std::vector<int32_t> index = {0, 1, 2, 3, 4};
  out.write("Original value is :\n");
  printInts(out, value);
  out.write("\nOriginal index is :\n");
  printInts(out, index);
  out.write("\n\nQuick sorting...\n");
  // The bounds are the first and last positions of the five values, so 4 must change if the arrays
  // grow.
  quicksort_i(index.data(), value.data(), 0, 4);
  out.write("Output value is :\n");
  printInts(out, value);
  out.write("\nOutput index is :\n");
  printInts(out, index);
  out.write("\n");
}

}  // namespace skarnel
