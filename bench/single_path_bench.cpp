// Time of offering the subsets of single paths (SinglePathOffers::offerAll)
// of sizes up to 4, as the miner does below a prefix of one or two items:
// paths with plateaus of equal counts and paths whose counts fall at every
// step, into lists that store nothing below a floor above every count (the
// stream's batches, where the subsets are counted) and into lists that store
// everything (the reference run, where they are enumerated).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "engine/miner/large_lists.h"
#include "engine/miner/single_path.h"
#include "engine/miner/thresholds.h"

namespace {

using Ints = std::vector<int32_t>;
using skarnel::LargeItemsetLists;
using skarnel::Thresholds;

constexpr int32_t kRealK = 4;
constexpr int32_t kN = 1000;     // large, as the batch miner's K: thresholds rise slowly
constexpr int32_t kPaths = 200;  // paths offered per iteration
constexpr int32_t kTop = 3000;   // the first count of a path, at most
constexpr int32_t kStart = 1;    // every threshold's start

struct Path {
  Ints items, counts, runEnds;
};

// Counts that never rise; each step keeps the count with probability `plateau`.
std::vector<Path> paths(double plateau, int32_t length) {
  std::mt19937 rng(17);
  std::bernoulli_distribution stay(plateau);
  std::vector<Path> all(kPaths);
  for (Path& p : all) {
    int32_t c = 1 + static_cast<int32_t>(rng() % kTop);
    for (int32_t k = 0; k < length; ++k) {
      p.items.push_back(k);
      p.counts.push_back(c);
      if (!stay(rng)) c = std::max(c - 1 - static_cast<int32_t>(rng() % 20), 1);
    }
    p.runEnds.resize(p.counts.size());
    for (auto k = static_cast<int32_t>(p.counts.size()); k-- > 0;) {
      const bool last = static_cast<size_t>(k) + 1 == p.counts.size();
      p.runEnds[k] = !last && p.counts[k + 1] == p.counts[k] ? p.runEnds[k + 1] : k + 1;
    }
  }
  return all;
}

// state.range(0): percent of steps that keep the count; range(1): 1 when
// nothing is stored; range(2): the prefix's depth.
void BM_OfferSinglePaths(benchmark::State& state) {
  const std::vector<Path> all = paths(static_cast<double>(state.range(0)) / 100, 40);
  const bool counted = state.range(1) != 0;
  const auto d = static_cast<int32_t>(state.range(2));
  const Ints prefix(static_cast<size_t>(d), 99999);
  const Ints limit(kRealK, kN);
  const Ints kd(kRealK, 1);
  for (auto _ : state) {
    Thresholds t;
    t.thresholdK.assign(kRealK + 1, kStart);
    t.threshold = kStart;
    LargeItemsetLists lists =
        counted ? LargeItemsetLists(kRealK, limit, kN, {}, SIZE_MAX, kd, [](int32_t) { return kTop + 1; })
                : LargeItemsetLists(kRealK, limit, kN);
    skarnel::SinglePathOffers offers(kRealK, INT32_MAX, t, lists);
    for (const Path& p : all) offers.offerAll(skarnel::SinglePath{p.items, p.counts, p.runEnds}, prefix, d);
    benchmark::DoNotOptimize(lists.numLarge(kRealK - 1));
  }
}
BENCHMARK(BM_OfferSinglePaths)
    ->ArgNames({"plateau%", "counted", "depth"})
    ->ArgsProduct({{0, 50, 90}, {1, 0}, {1, 2}})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
