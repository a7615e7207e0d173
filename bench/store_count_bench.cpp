// Time of counting a large window store of size-4 itemsets in one batch's
// tree, per way of counting: the store of the retail data set under
// R = 4000 when its candidate cut keeps every size-4 itemset of a few
// batches. The itemsets are the size-4 subsets of the long transactions of
// transactions 36000-51999 (nearly all absent from the counted batch); the
// batch is transactions 72000-75999. range(0) is the way (CountingWay).
// BM_CountUnmarkedStore counts the same itemsets as a store of unmarked
// entries, the way the window does every batch (findCountWithZeroMark:
// listing, counting and adding the counts); range(0) is the threads.
// BM_CountSmallStore is the store of the T10I4D100K rate run (R 10000, sizes
// 1-3): the most frequent pairs or triples of transactions 0-39999 (range(0)
// the size), counted in the tree of transactions 50000-59999 with its tables
// made ahead, as the window counts each batch; BM_MakeTables makes those
// tables (done where the batch is mined).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/base/worker_pool.h"
#include "engine/itemset_pool.h"
#include "engine/miner/first_pass.h"
#include "engine/store_pool.h"
#include "engine/stream/batch_tree.h"
#include "engine/stream/window.h"
#include "engine/transactions.h"

namespace {

constexpr int32_t kNumItem = 16470;
constexpr int32_t kSize = 4;
constexpr int32_t kLongFrom = 40;         // transactions of at least this many items give their subsets
constexpr size_t kMaxItemsets = 3000000;  // about the size-4 store of the run at its largest

skarnel::TransactionBlock retail(int64_t first, int32_t count) {
  const std::string path = std::string(SKARNEL_DATA) + "/retail.txt";
  return skarnel::readRange(path, kNumItem, first, count, path + ": cannot be opened\n", 1);
}

// Every size-4 subset of the long transactions of `block`, distinct and
// ascending, at most kMaxItemsets of them.
std::vector<std::array<int32_t, kSize>> storedItemsets(const skarnel::TransactionBlock& block) {
  std::vector<std::array<int32_t, kSize>> out;
  for (int32_t t = 0; t < block.size() && out.size() < kMaxItemsets; ++t) {
    std::vector<int32_t> items(block[t].begin(), block[t].end());
    if (static_cast<int32_t>(items.size()) < kLongFrom) continue;
    std::sort(items.begin(), items.end());
    const size_t n = items.size();
    for (size_t a = 0; a < n; ++a)
      for (size_t b = a + 1; b < n; ++b)
        for (size_t c = b + 1; c < n; ++c)
          for (size_t d = c + 1; d < n; ++d) out.push_back({items[a], items[b], items[c], items[d]});
  }
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  if (out.size() > kMaxItemsets) out.resize(kMaxItemsets);
  return out;
}

struct Case {
  std::vector<std::array<int32_t, kSize>> itemsets = storedItemsets(retail(36000, 16000));
  skarnel::TransactionBlock batch = retail(72000, 4000);
  skarnel::BatchTree tree = skarnel::createFPTree(batch, skarnel::pass1(batch, kNumItem, kSize, kNumItem));
  std::vector<std::span<const int32_t>> queries{itemsets.begin(), itemsets.end()};
};

const Case& theCase() {
  static const Case c;
  return c;
}

void BM_CountStore(benchmark::State& state) {
  const Case& c = theCase();
  const auto way = static_cast<skarnel::CountingWay>(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(skarnel::buildTreeSet(c.tree, c.queries, kSize, way));
  state.counters["itemsets"] = static_cast<double>(c.queries.size());
  state.counters["per_itemset_ns"] =
      benchmark::Counter(static_cast<double>(c.queries.size()),
                         benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_CountUnmarkedStore(benchmark::State& state) {
  const Case& c = theCase();
  std::unique_ptr<skarnel::WorkerPool> helpers;
  if (state.range(0) > 1) helpers = std::make_unique<skarnel::WorkerPool>(static_cast<int32_t>(state.range(0) - 1));
  skarnel::StorePool store(kSize);
  for (const auto& itemset : c.itemsets) store.bucket(skarnel::bucketOf(itemset)).append(itemset, 1, 0);
  for (auto _ : state) {
    skarnel::ItemsetPool batchPool;  // freed outside the timed part
    const auto start = std::chrono::steady_clock::now();
    skarnel::findCountWithZeroMark(store, c.tree, batchPool, helpers.get());
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  state.counters["itemsets"] = static_cast<double>(c.queries.size());
}

constexpr int32_t kT10Items = 870;

skarnel::TransactionBlock t10(int64_t first, int32_t count) {
  const std::string path = std::string(SKARNEL_DATA) + "/T10I4D100K.txt";
  return skarnel::readRange(path, kT10Items, first, count, path + ": cannot be opened\n", 1);
}

// The `keep` itemsets of `size` items (2 or 3) that occur most often in
// `block`, ascending, in descending count (ties by items).
std::vector<std::vector<int32_t>> mostFrequent(const skarnel::TransactionBlock& block, int32_t size, size_t keep) {
  std::map<std::vector<int32_t>, int32_t> counts;
  for (int32_t t = 0; t < block.size(); ++t) {
    std::vector<int32_t> items(block[t].begin(), block[t].end());
    std::sort(items.begin(), items.end());
    const size_t n = items.size();
    for (size_t a = 0; a < n; ++a)
      for (size_t b = a + 1; b < n; ++b) {
        if (size == 2) {
          ++counts[{items[a], items[b]}];
          continue;
        }
        for (size_t c = b + 1; c < n; ++c) ++counts[{items[a], items[b], items[c]}];
      }
  }
  std::vector<std::pair<int32_t, std::vector<int32_t>>> byCount;
  for (const auto& [itemset, count] : counts) byCount.emplace_back(-count, itemset);
  std::sort(byCount.begin(), byCount.end());
  std::vector<std::vector<int32_t>> out;
  for (size_t k = 0; k < std::min(keep, byCount.size()); ++k) out.push_back(byCount[k].second);
  return out;
}

struct SmallCase {
  skarnel::TransactionBlock batch = t10(50000, 10000);
  skarnel::BatchTree tree = made(batch);
  std::vector<std::vector<int32_t>> itemsets[2] = {mostFrequent(t10(0, 40000), 2, 2000),
                                                   mostFrequent(t10(0, 40000), 3, 3000)};

  static skarnel::BatchTree made(const skarnel::TransactionBlock& batch) {
    skarnel::BatchTree tree = skarnel::createFPTree(batch, skarnel::pass1(batch, kT10Items, 3, kT10Items));
    skarnel::withTables(tree);
    return tree;
  }
};

const SmallCase& theSmallCase() {
  static const SmallCase c;
  return c;
}

void BM_CountSmallStore(benchmark::State& state) {
  const SmallCase& c = theSmallCase();
  const auto size = static_cast<int32_t>(state.range(0));
  const auto& itemsets = c.itemsets[size - 2];
  const std::vector<std::span<const int32_t>> queries(itemsets.begin(), itemsets.end());
  for (auto _ : state) benchmark::DoNotOptimize(skarnel::buildTreeSet(c.tree, queries, size));
  state.counters["itemsets"] = static_cast<double>(queries.size());
}

void BM_MakeTables(benchmark::State& state) {
  const SmallCase& c = theSmallCase();
  for (auto _ : state) benchmark::DoNotOptimize(skarnel::TreeTables(c.tree.tree));
  state.counters["nodes"] = static_cast<double>(c.tree.tree.nodeCount());
}

}  // namespace

// 0 the cheaper per anchor, 2 mark, 3 enumerate, 4 paths (walk is far slower).
BENCHMARK(BM_CountStore)->Arg(0)->Arg(2)->Arg(3)->Arg(4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CountUnmarkedStore)->Arg(1)->Arg(4)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CountSmallStore)->Arg(2)->Arg(3)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MakeTables)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
