// Time of one pattern-growth step's conditional counts (ConditionalCounts):
// the counts added and recorded (in one run of adds), the leading m sorted as the literal
// descending placing quicksort leaves them, and cleared. Two shapes, drawn
// from the kosarak window's steps: an entry of the main tree (thousands of
// header entries, about 120 non-zero counts, denser and larger among the frequent ranks,
// most of the others 1) and an entry of a conditional tree (a few dozen
// entries, about half of them counted). The higher thresholds leave few
// large counts: a part of the sort soon holds only one, which needs no
// partition.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "engine/miner/cond_sort.h"

namespace {

struct Step {
  int32_t n = 0;
  std::vector<int32_t> positions;  // distinct, each with its count
  std::vector<int32_t> counts;
};

// A count of 1 with probability `one`, else one more than another draw.
int32_t drawCount(std::mt19937& rng, double one) {
  std::bernoulli_distribution stop(one);
  int32_t c = 1;
  while (!stop(rng) && c < 1000) ++c;
  return c;
}

// Positions from the previous band's end to `end` are counted with chance
// `counted`, with a count of 1 with chance `one`.
struct Band {
  int32_t end = 0;
  double counted = 0;
  double one = 0;
};

std::vector<Step> steps(int32_t n, const std::vector<Band>& bands) {
  std::mt19937 rng(23);
  std::vector<Step> all(256);
  for (Step& s : all) {
    s.n = n;
    int32_t from = 0;
    for (const Band& b : bands) {
      std::bernoulli_distribution counted(b.counted);
      for (int32_t k = from; k < b.end && k < n; ++k) {
        if (!counted(rng)) continue;
        s.positions.push_back(k);
        s.counts.push_back(drawCount(rng, b.one));
      }
      from = b.end;
    }
  }
  return all;
}

void sortSteps(benchmark::State& state, const std::vector<Step>& all) {
  const auto threshold = static_cast<int32_t>(state.range(0));
  skarnel::ConditionalCounts counts;
  int64_t sorted = 0;
  for (auto _ : state) {
    for (const Step& s : all) {
      counts.reset(s.n);
      skarnel::ConditionalCounts::Adds adds(counts, threshold);  // as the growth's walks add them
      for (size_t k = 0; k < s.positions.size(); ++k) adds.add(s.positions[k], s.counts[k]);
      const int32_t m = adds.finish();
      if (m > 0) {
        counts.sortLeading(m);
        benchmark::DoNotOptimize(counts.companion(m - 1));
        sorted += m;
      }
      counts.clear();
    }
  }
  state.counters["leading/step"] =
      static_cast<double>(sorted) / static_cast<double>(state.iterations() * static_cast<int64_t>(all.size()));
}

void BM_MainTreeStep(benchmark::State& state) {
  static const std::vector<Step> all =
      steps(6300, {{10, 0.9, 0.2}, {50, 0.4, 0.5}, {200, 0.24, 0.77}, {900, 0.1, 0.85}, {3000, 0.002, 0.9}});
  sortSteps(state, all);
}
BENCHMARK(BM_MainTreeStep)
    ->ArgName("threshold")
    ->Arg(2)
    ->Arg(3)
    ->Arg(4)
    ->Arg(8)
    ->Arg(16)
    ->Unit(benchmark::kMicrosecond);

void BM_ConditionalTreeStep(benchmark::State& state) {
  static const std::vector<Step> all = steps(24, {{24, 0.4, 0.4}});
  sortSteps(state, all);
}
BENCHMARK(BM_ConditionalTreeStep)->ArgName("threshold")->Arg(2)->Arg(3)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
