// Time of one miner run (processBOMO) on a window of a real data set, with the
// batch miner's K and with a small K; with the batch miner's K also under the
// floor a batch's candidate cut sets (results below it are neither kept nor
// stored), as the stream mines each batch; with the small K also over the
// tree of the growth alone (MainTree::growthOnly), as the reference run mines,
// and over the range's rank bits instead of a tree (MainTree::none: the whole
// tree where the ranks are too many for them). Under the batch floor the
// entries whose itemsets the floor drops are grown in any order, as the
// stream mines; /literalOrder grows every entry in the literal order.
// The retail and T10I4D100K windows of four batches (35200 and 40000
// transactions) are the final reference runs of their bench configurations.
// bench/miner_instructions.sh counts the instructions of one iteration of
// chosen cases under two builds.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "engine/miner/bomo.h"
#include "engine/stream/bounds.h"
#include "engine/transactions.h"

namespace {

struct DataSet {
  const char* file;
  int32_t numItem;
  int32_t numTrans;
  int32_t window;  // transactions mined, from the start of the file
};

constexpr DataSet kRetail{"retail.txt", 16470, 88162, 8800};
constexpr DataSet kRetailWindow{"retail.txt", 16470, 88162, 35200};
constexpr DataSet kMushroom{"mushroom.txt", 119, 8124, 800};
constexpr DataSet kKosarak{"kosarak36k.txt", 17034, 36682, 3600};
constexpr DataSet kChess{"chess.txt", 75, 3196, 320};
constexpr DataSet kT10{"T10I4D100K.txt", 870, 100000, 10000};
constexpr DataSet kT10Window{"T10I4D100K.txt", 870, 100000, 40000};
constexpr DataSet kAccidents{"accidents10k.txt", 310, 10000, 1000};
// The whole file: dense, with thresholds that climb only as the sweep
// reaches the most frequent items.
constexpr DataSet kAccidentsWhole{"accidents10k.txt", 310, 10000, 10000};

constexpr int32_t kBatchK = 15000;  // 1000 x (topK + D) for topK + D = 15
constexpr int32_t kSmallK = 10;
constexpr int32_t kBatchKd = 15;     // the kd of every size behind kBatchK
constexpr double kBatchSigma = 0.1;  // the bench configurations' sigma

std::string dataPath(const DataSet& d) { return std::string(SKARNEL_DATA) + "/" + d.file; }

// The window, read once per data set and length.
const skarnel::TransactionBlock& windowOf(const DataSet& d) {
  static std::map<std::pair<std::string, int32_t>, skarnel::TransactionBlock> cache;
  const std::pair<std::string, int32_t> name{d.file, d.window};
  auto it = cache.find(name);
  if (it == cache.end())
    it = cache.emplace(name, skarnel::readRange(dataPath(d), d.numItem, 0, d.window, "Can't open data file.\n", 1))
             .first;
  return it->second;
}

// The files this process wrote in the temp folder, removed at its end.
std::vector<std::filesystem::path>& writtenFiles() {
  static std::vector<std::filesystem::path> files;
  return files;
}

// A configuration that the run re-reads; it and outFile go to the temp
// folder, named by this process so that runs side by side keep apart.
std::string configFor(const DataSet& d, int32_t expectedK) {
  const auto dir = std::filesystem::temp_directory_path();
  const std::string self = std::to_string(getpid());
  const std::filesystem::path outFile = dir / ("miner-bench-" + self + "-out.txt");
  const std::string path =
      (dir / ("miner-bench-" + self + "-" + std::string(d.file) + "-w" + std::to_string(d.window) + ".cfg")).string();
  std::ofstream(path) << "10 " << expectedK << " 0.1 " << d.numItem << " " << d.numTrans << " 0.5\n"
                      << dataPath(d) << " tree.txt " << outFile.string() << "\n5\n20\n"
                      << d.window << "\n0.1\n"
                      << d.window << "\n1\n";
  writtenFiles().push_back(path);
  writtenFiles().push_back(outFile);
  return path;
}

// The floor of the candidate cut of a batch of the window's length, at kd for every size.
skarnel::ResultFloor batchFloor(const DataSet& d, int32_t expectedK) {
  skarnel::ResultFloor floor;
  floor.kd.assign(static_cast<size_t>(expectedK), kBatchKd);
  floor.floorOf = [L = d.window](int32_t v) { return skarnel::candidateCutCount(v, L, kBatchSigma); };
  return floor;
}

void runMiner(benchmark::State& state, const DataSet& d, int32_t expectedK, int32_t K, bool floored,
              skarnel::MainTree tree, bool anyOrder) {
  const skarnel::TransactionBlock& range = windowOf(d);
  const std::string config = configFor(d, expectedK);
  skarnel::ResultFloor floor = floored ? batchFloor(d, expectedK) : skarnel::ResultFloor{};
  floor.anyOrderBelowFloors = anyOrder;
  size_t results = 0;
  for (auto _ : state) {
    skarnel::MinerResult r = skarnel::processBOMO(config, range, K, expectedK, floor, tree);
    results = 0;
    for (const auto& size : r.perSize) results += size.size();
    benchmark::DoNotOptimize(r);
  }
  state.counters["results"] = static_cast<double>(results);
}

void registerAll() {
  struct Case {
    const DataSet* d;
    int32_t expectedK;
  } cases[] = {{&kRetail, 3},   {&kRetail, 4},    {&kRetailWindow, 3}, {&kMushroom, 3},
               {&kMushroom, 4}, {&kKosarak, 3},   {&kKosarak, 4},      {&kChess, 4},
               {&kT10, 3},      {&kT10Window, 4}, {&kAccidents, 3},    {&kAccidentsWhole, 3}};
  using skarnel::MainTree;
  struct Run {
    int32_t K;
    bool floored;
    MainTree tree;
    bool anyOrder = true;
  } runs[] = {{kBatchK, false, MainTree::whole},      {kSmallK, false, MainTree::whole},
              {kSmallK, false, MainTree::growthOnly}, {kSmallK, false, MainTree::none},
              {kBatchK, true, MainTree::whole},       {kBatchK, true, MainTree::whole, false}};
  for (const Case& c : cases) {
    for (const Run run : runs) {
      const std::string name = std::string(c.d->file) + "/w" + std::to_string(c.d->window) + "/expectedK" +
                               std::to_string(c.expectedK) + "/K" + std::to_string(run.K) +
                               (run.floored ? "/batchFloor" : "") +
                               (run.tree == MainTree::growthOnly ? "/growthOnly" : "") +
                               (run.tree == MainTree::none ? "/rankBits" : "") + (run.anyOrder ? "" : "/literalOrder");
      benchmark::RegisterBenchmark(name.c_str(), [c, run](benchmark::State& s) {
        runMiner(s, *c.d, c.expectedK, run.K, run.floored, run.tree, run.anyOrder);
      })->Unit(benchmark::kMillisecond);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  registerAll();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  for (const std::filesystem::path& file : writtenFiles()) std::filesystem::remove(file);
  return 0;
}
