// Time of a batch's first pass and of reading its size-1 results when fewer
// items occur than the miner's K under many declared items (the first five
// transactions of T10I4D100K under 2 x 10^6 and 10^7 declared items): every
// declared item is a result, most with support 0. "tables" keeps the pass
// in arrays by item id (a sort over all numItem supports); "sparse", as the
// miner does, holds the occurring items and follows the order of the zero
// supports. Memory of the
// two: bench/cliff_cases.sh (case items7) measures the whole run's peak.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <limits>
#include <map>
#include <string>

#include "engine/miner/first_pass.h"
#include "engine/transactions.h"

namespace {

constexpr int32_t kTransactions = 5;
constexpr int32_t kExpectedK = 3;
constexpr int32_t kBatchK = 15000;  // the batch miner's K: above the items that occur

const skarnel::TransactionBlock& batchOf(int32_t numItem) {
  static std::map<int32_t, skarnel::TransactionBlock> cache;
  auto it = cache.find(numItem);
  if (it == cache.end())
    it = cache
             .emplace(numItem, skarnel::readRange(std::string(SKARNEL_DATA) + "/T10I4D100K.txt", numItem, 0,
                                                  kTransactions, "Can't open data file.\n", 1))
             .first;
  return it->second;
}

void firstPassAndResults(benchmark::State& state, bool tables) {
  const auto numItem = static_cast<int32_t>(state.range(0));
  const skarnel::TransactionBlock& batch = batchOf(numItem);
  const int32_t denseUpTo = tables ? std::numeric_limits<int32_t>::max() : skarnel::denseFirstPassLimit(batch);
  for (auto _ : state) {
    const skarnel::FirstPass pass = skarnel::pass1(batch, kBatchK, kExpectedK, numItem, denseUpTo);
    int64_t sum = 0;
    skarnel::forEachSizeOneResult(pass, 0, [&](int32_t id, int32_t support) { sum += id + support; });
    benchmark::DoNotOptimize(sum);
  }
}

void BM_FirstPassTables(benchmark::State& state) { firstPassAndResults(state, true); }
void BM_FirstPassSparse(benchmark::State& state) { firstPassAndResults(state, false); }

BENCHMARK(BM_FirstPassTables)->Arg(2000000)->Arg(10000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstPassSparse)->Arg(2000000)->Arg(10000000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
