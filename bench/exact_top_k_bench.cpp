// The exact top K beside the reference run (the miner with K on the final
// window) on the reference range of every benchmark configuration.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "engine/config.h"
#include "engine/miner/bomo.h"
#include "engine/transactions.h"
#include "tools/results/exact_top_k.h"

#ifndef SKARNEL_BENCH_CONFIGS
// Used only when the build defines no folder; being relative, it is resolved against the directory
// the benchmark is started from.
#define SKARNEL_BENCH_CONFIGS "bench/configs"
#endif

namespace {

namespace fs = std::filesystem;

struct Case {
  std::string name;
  skarnel::Params params;
  std::string minerConfig;  // tokens 1-9 for the reference run, outFile in the temp folder
  skarnel::TransactionBlock window;
};

// Writes the file anew and returns its path. The unnamed stream is destroyed at the end of its
// statement, which flushes and closes the file before the path is handed on.
std::string minerConfigFor(const std::string& name, const skarnel::Params& p) {
  const fs::path path = fs::temp_directory_path() / ("exact-bench-" + name + ".cfg");
  std::ofstream(path) << p.topK << " " << p.config.expectedK << " 0.1 " << p.noOfItem << " " << p.noOfTrans << " 0.5\n"
                      << SKARNEL_DATA << "/" << p.config.dataFile << " tree.txt "
                      << (fs::temp_directory_path() / "exact-bench-out.txt").string() << "\n";
  return path.string();
}

// The reference range of the configuration: noOfBatch x R transactions ending
// at noOfTransRead - 1.
skarnel::TransactionBlock referenceWindow(const skarnel::Params& p) {
  // Widened before the multiplication, so the product is formed in 64 bits. With 4 batches of R =
  // 10000 and noOfTransRead = 100000, count is 40000 and the range covers transactions 60000 to
  // 99999.
  const int64_t count = int64_t{p.noOfBatch} * p.R;
  return skarnel::readRange(std::string(SKARNEL_DATA) + "/" + p.config.dataFile, p.noOfItem, p.noOfTransRead - count,
                            static_cast<int32_t>(count), "cannot open the data\n", 1);
}

const std::map<std::string, Case>& cases() {
  // Built on the first call and kept until the program exits, so the registered benchmarks can
  // hold pointers to its elements. The map also puts the cases in name order, whatever order the
  // directory gives.
  static const std::map<std::string, Case> all = [] {
    std::map<std::string, Case> found;
    for (const auto& entry : fs::directory_iterator(SKARNEL_BENCH_CONFIGS)) {
      const std::string name = entry.path().stem().string();
      Case c{name, skarnel::skarnel_input(entry.path().string()), "", {}};
      c.minerConfig = minerConfigFor(name, c.params);
      c.window = referenceWindow(c.params);
      found.emplace(name, std::move(c));
    }
    return found;
  }();
  return all;
}

void exact(benchmark::State& state, const Case& c) {
  for (auto _ : state)
    benchmark::DoNotOptimize(skarnel::tools::exactTopK(c.window, c.params.topK, c.params.config.expectedK));
}

void reference(benchmark::State& state, const Case& c) {
  for (auto _ : state)
    benchmark::DoNotOptimize(skarnel::processBOMO(c.minerConfig, c.window, c.params.topK, c.params.config.expectedK));
}

void registerAll() {
  for (const auto& [name, c] : cases()) {
    // The lambdas run long after this loop, so they capture a pointer to the map's element, which
    // stays in place.
    const Case* p = &c;
    benchmark::RegisterBenchmark((name + "/exact").c_str(), [p](benchmark::State& s) {
      exact(s, *p);
    })->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((name + "/reference").c_str(), [p](benchmark::State& s) {
      reference(s, *p);
    })->Unit(benchmark::kMillisecond);
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Loads every configuration and window before the flags are parsed, so a filter shortens the
  // runs but not this loading.
  registerAll();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
