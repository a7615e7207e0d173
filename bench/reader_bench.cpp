// Time of reading and checking a whole transaction file (the tokenizer, the
// range and repeat checks), per data set.
#include <benchmark/benchmark.h>

#include <optional>
#include <string>

#include "engine/base/worker_pool.h"
#include "engine/stream/checked_file.h"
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

// The check of a whole file in chunks on `threads` threads (the calling
// one and threads - 1 workers), as a run on that many cores checks it.
void BM_CheckFile(benchmark::State& state, const DataSet& d) {
  const std::string path = std::string(SKARNEL_DATA) + "/" + d.file;
  const auto threads = static_cast<int32_t>(state.range(0));
  std::optional<skarnel::WorkerPool> pool;
  if (threads > 1) pool.emplace(threads - 1);
  for (auto _ : state) {
    const auto checked = skarnel::CheckedFile::check(path, d.numItem, d.numTrans, pool ? &*pool : nullptr);
    if (!checked) state.SkipWithError("the check did not pass");
  }
  state.SetItemsProcessed(state.iterations() * d.numTrans);
}

BENCHMARK_CAPTURE(BM_CheckFile, T10I4D100K, DataSet{"T10I4D100K.txt", 870, 100000})
    ->Arg(1)
    ->Arg(4)
    ->Arg(15)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
