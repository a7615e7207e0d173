// Time of reading and checking a whole transaction file (the tokenizer, the
// range and repeat checks), per data set.
#include <benchmark/benchmark.h>

#include <string>

#include "engine/transactions.h"

#ifndef SKARNEL_DATA
#define SKARNEL_DATA "data"
#endif

namespace {

struct DataSet {
  const char* file;
  int32_t numItem;
  int32_t numTrans;
};

void BM_ReadFile(benchmark::State& state, const DataSet& d) {
  const std::string path = std::string(SKARNEL_DATA) + "/" + d.file;
  int64_t ids = 0;
  for (auto _ : state) {
    const skarnel::TransactionBlock block = skarnel::readRange(path, d.numItem, 0, d.numTrans, "cannot open\n", 1);
    ids = static_cast<int64_t>(block.items.size());
    benchmark::DoNotOptimize(block.items.data());
  }
  state.SetItemsProcessed(state.iterations() * ids);
}

BENCHMARK_CAPTURE(BM_ReadFile, retail, DataSet{"retail.txt", 16470, 88162})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReadFile, T10I4D100K, DataSet{"T10I4D100K.txt", 870, 100000})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReadFile, kosarak36k, DataSet{"kosarak36k.txt", 17034, 36682})->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
