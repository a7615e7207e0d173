// Time of the window store's per-batch work on a large store of size-4
// itemsets, as a batch whose candidate cut keeps millions of them brings:
// merging a batch's candidates (half of them stored already, or all of
// them, with the store's growth and the bytes it holds per itemset) and
// subtracting an expiring batch pool (kept flat, as the window keeps it). range(1) of the merge and the expiry: the
// threads (1: the calling thread alone; more: that many with the caller, as a run at -j N). Also the batch pool's own
// making: flat from the candidates (as a batch made ahead holds it), and the pool the window keeps, the candidates
// followed by the stored entries the batch counted, with the bytes the pool
// holds per entry. And a size-1 pool of millions of declared items that do
// not occur, unlisted or listed, merged and expired.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <numeric>
#include <random>
#include <set>
#include <vector>

#include "engine/base/log.h"
#include "engine/base/output.h"
#include "engine/base/worker_pool.h"
#include "engine/itemset_pool.h"
#include "engine/store_pool.h"
#include "engine/stream/window.h"

namespace {

using skarnel::EntryArray;
using skarnel::ItemsetPool;
using skarnel::StorePool;

constexpr int32_t kSize = 4;
constexpr int32_t kItems = 16000;

// `n` distinct random itemsets of kSize ids, ascending, each of count 1.
EntryArray randomItemsets(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int32_t> id(0, kItems - 1);
  std::set<std::vector<int32_t>> seen;
  EntryArray out;
  out.reserve(n);
  while (out.size() < n) {
    std::vector<int32_t> items;
    while (items.size() < kSize) {
      const int32_t x = id(rng);
      if (std::find(items.begin(), items.end(), x) == items.end()) items.push_back(x);
    }
    std::sort(items.begin(), items.end());
    if (!seen.insert(items).second) continue;
    skarnel::addEntry(out, items, kSize, 1);
  }
  return out;
}

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

ItemsetPool poolOf(const EntryArray& entries) {
  ItemsetPool pool;
  for (const skarnel::ItemsetEntry& e : entries) pool.buckets[skarnel::bucketOf(e.items)].push_back(e);
  return pool;
}

StorePool storeOf(const EntryArray& entries) { return StorePool(poolOf(entries), kSize); }

// The store holds range(0) itemsets; the batch brings as many candidates
// again, half of them stored (the store's first half) and half new.
struct Store {
  EntryArray stored;
  EntryArray candidates;
  explicit Store(size_t n) : stored(randomItemsets(n + n / 2, 7)) {
    candidates.assign(stored.begin() + static_cast<std::ptrdiff_t>(n / 2), stored.end());
    stored.resize(n);
    std::shuffle(candidates.begin(), candidates.end(), std::mt19937(11));
  }
};

// Helpers for `threads` threads in all, or none for one.
std::unique_ptr<skarnel::WorkerPool> helpersFor(int64_t threads) {
  if (threads <= 1) return nullptr;
  return std::make_unique<skarnel::WorkerPool>(static_cast<int32_t>(threads - 1));
}

void BM_MergeCandidates(benchmark::State& state) {
  const Store data(static_cast<size_t>(state.range(0)));
  const auto helpers = helpersFor(state.range(1));
  StorePool pool;  // made, and the last one freed, outside the timed part
  skarnel::FlatPool batch;
  for (auto _ : state) {
    pool = storeOf(data.stored);
    batch = skarnel::poolFrom(EntryArray(data.candidates), kSize);
    const Clock::time_point start = Clock::now();
    skarnel::addToSetF(pool, batch, helpers.get());
    benchmark::DoNotOptimize(&pool.bucket(0));
    state.SetIterationTime(secondsSince(start));
  }
  // An entry of a pool of entries takes sizeof(ItemsetEntry), 40 bytes.
  state.counters["bytes_per_itemset"] =
      static_cast<double>(pool.heldBytes()) / static_cast<double>(pool.totalEntries());
}

// A batch whose candidates the store holds already (declared items that
// never occur arrive with every batch): the merge's time, and what the
// store's buckets have reserved after it against before ("grown", 1 when no
// bucket grew).
void BM_MergeStoredCandidates(benchmark::State& state) {
  const Store data(static_cast<size_t>(state.range(0)));
  const auto helpers = helpersFor(state.range(1));
  StorePool pool;  // made, and the last one freed, outside the timed part
  skarnel::FlatPool batch;
  double grown = 0;
  for (auto _ : state) {
    pool = storeOf(data.stored);
    batch = skarnel::poolFrom(EntryArray(data.stored), kSize);
    const auto before = static_cast<double>(pool.heldBytes());
    const Clock::time_point start = Clock::now();
    skarnel::addToSetF(pool, batch, helpers.get());
    benchmark::DoNotOptimize(&pool.bucket(0));
    state.SetIterationTime(secondsSince(start));
    grown = static_cast<double>(pool.heldBytes()) / before;
  }
  state.counters["grown"] = grown;
}

void BM_ExpireBatch(benchmark::State& state) {
  const Store data(static_cast<size_t>(state.range(0)));
  const skarnel::FlatPool expiring(
      poolOf(EntryArray(data.stored.begin() + static_cast<std::ptrdiff_t>(data.stored.size() / 2), data.stored.end())),
      kSize);
  const auto helpers = helpersFor(state.range(1));
  skarnel::BufferOutput out;
  skarnel::BufferOutput debug;
  skarnel::Log log(out, &debug);
  StorePool pool;  // made, and the last one freed, outside the timed part
  for (auto _ : state) {
    pool = storeOf(data.stored);
    const Clock::time_point start = Clock::now();
    skarnel::removeFromSetF(pool, expiring, log, helpers.get());
    benchmark::DoNotOptimize(&pool.bucket(0));
    state.SetIterationTime(secondsSince(start));
  }
}

void BM_MakeBatchPool(benchmark::State& state) {
  const Store data(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    EntryArray candidates = data.candidates;
    const Clock::time_point start = Clock::now();
    const skarnel::FlatPool batch = skarnel::poolFrom(std::move(candidates), kSize);
    benchmark::DoNotOptimize(batch.entries());
    state.SetIterationTime(secondsSince(start));
    state.counters["bytes_per_entry"] = static_cast<double>(batch.heldBytes()) / static_cast<double>(batch.entries());
  }
}

// The stored half that the candidates miss is counted in the batch.
void BM_KeepBatchPool(benchmark::State& state) {
  const Store data(static_cast<size_t>(state.range(0)));
  const ItemsetPool counted = poolOf(
      EntryArray(data.stored.begin(), data.stored.begin() + static_cast<std::ptrdiff_t>(data.stored.size() / 2)));
  for (auto _ : state) {
    skarnel::FlatPool kept = skarnel::poolFrom(EntryArray(data.candidates), kSize);
    const Clock::time_point start = Clock::now();
    kept.appendAtBucketEnds(counted);
    benchmark::DoNotOptimize(kept.entries());
    state.SetIterationTime(secondsSince(start));
    state.counters["bytes_per_entry"] = static_cast<double>(kept.heldBytes()) / static_cast<double>(kept.entries());
  }
}

// A size-1 batch pool of range(0) declared items of which 100 occur, the
// others (count 0) unlisted (range(2) 0) or listed (1), merged into a store
// holding half of them and then expired from it, on range(1) threads: the
// time of both, and the bytes the pool holds.
void BM_MergeAndExpireZeros(benchmark::State& state) {
  const auto n = static_cast<int32_t>(state.range(0));
  const auto helpers = helpersFor(state.range(1));
  const bool listed = state.range(2) != 0;
  std::vector<int32_t> all(static_cast<size_t>(n));
  std::iota(all.begin(), all.end(), 0);
  std::mt19937 rng(3);
  std::shuffle(all.begin(), all.end(), rng);
  std::vector<int32_t> occurring(all.begin(), all.begin() + 100);
  std::sort(occurring.begin(), occurring.end());
  const auto order = std::make_shared<const std::vector<int32_t>>(all.begin() + 100, all.end());
  EntryArray occurringEntries;
  for (const int32_t id : occurring) skarnel::addEntry(occurringEntries, std::vector<int32_t>{id}, 1, 3);
  skarnel::FlatPool pool(skarnel::poolFrom(EntryArray(occurringEntries), 1),
                         skarnel::UnlistedZeros(n, occurring, [order](const std::function<void(int32_t)>& fn) {
                           for (const int32_t id : *order) fn(id);
                         }));
  if (listed) {
    EntryArray everyOne = occurringEntries;
    for (const int32_t id : *order) skarnel::addEntry(everyOne, std::vector<int32_t>{id}, 1, 0);
    pool = skarnel::poolFrom(std::move(everyOne), 1);
  }
  EntryArray half;
  for (size_t k = 0; k < order->size(); k += 2) skarnel::addEntry(half, std::vector<int32_t>{(*order)[k]}, 1, 0);
  skarnel::BufferOutput out;
  skarnel::BufferOutput debug;
  skarnel::Log log(out, &debug);
  StorePool store;  // made, and the last one freed, outside the timed part
  for (auto _ : state) {
    store = StorePool(poolOf(half), 1);
    const Clock::time_point start = Clock::now();
    skarnel::addToSetF(store, pool, helpers.get());
    skarnel::removeFromSetF(store, pool, log, helpers.get());
    benchmark::DoNotOptimize(&store.bucket(0));
    state.SetIterationTime(secondsSince(start));
  }
  state.counters["pool_bytes"] = static_cast<double>(pool.heldBytes());
}

// The store is made afresh for every merge and expiry: only the store's work is timed.
BENCHMARK(BM_MergeCandidates)
    ->ArgsProduct({{1 << 20, 1 << 22}, {1, 4}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MergeStoredCandidates)
    ->ArgsProduct({{1 << 20, 1 << 22}, {1, 4}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExpireBatch)->ArgsProduct({{1 << 20, 1 << 22}, {1, 4}})->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MakeBatchPool)->Arg(1 << 20)->Arg(1 << 22)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KeepBatchPool)->Arg(1 << 20)->Arg(1 << 22)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MergeAndExpireZeros)
    ->ArgsProduct({{1 << 20, 1 << 23}, {1, 4}, {0, 1}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
