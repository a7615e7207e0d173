// Random streams in a working folder (data and configuration files), and
// brute-force counts over them.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace skarnel::testing {

namespace fs = std::filesystem;

using Transaction = std::vector<int32_t>;

struct RandomStream {
  int32_t numItem;
  int32_t R;
  int32_t noOfBatch;
  int32_t batches;
  int32_t maxTransSize;
  float sigma;
  std::vector<Transaction> transactions;
};

inline RandomStream makeStream(std::mt19937& rng) {
  RandomStream s;
  s.numItem = std::uniform_int_distribution<int32_t>(4, 14)(rng);
  s.R = std::uniform_int_distribution<int32_t>(4, 16)(rng);
  s.noOfBatch = std::uniform_int_distribution<int32_t>(1, 3)(rng);
  s.batches = std::uniform_int_distribution<int32_t>(1, 6)(rng);
  s.maxTransSize = std::uniform_int_distribution<int32_t>(1, 4)(rng);  // small caps: pruning happens
  s.sigma = std::uniform_real_distribution<float>(0.2f, 1.95f)(rng);  // near 2: tight caps
  const int32_t total = s.R * std::max(s.batches, s.noOfBatch) + std::uniform_int_distribution<int32_t>(0, 5)(rng);
  // Skewed item choice so that some itemsets are frequent and others rare.
  std::geometric_distribution<int32_t> pick(0.25);
  for (int32_t t = 0; t < total; ++t) {
    const int32_t length = std::uniform_int_distribution<int32_t>(1, std::min(s.numItem, 6))(rng);
    std::set<int32_t> items;
    while (static_cast<int32_t>(items.size()) < length) items.insert(pick(rng) % s.numItem);
    Transaction tr(items.begin(), items.end());
    std::shuffle(tr.begin(), tr.end(), rng);
    s.transactions.push_back(tr);
  }
  return s;
}

inline bool contains(const Transaction& t, const std::vector<int32_t>& itemset) {
  return std::all_of(itemset.begin(), itemset.end(),
                     [&](int32_t id) { return std::find(t.begin(), t.end(), id) != t.end(); });
}

inline int32_t bruteCount(const RandomStream& s, int64_t first, int64_t count, const std::vector<int32_t>& itemset) {
  int32_t n = 0;
  for (int64_t t = std::max<int64_t>(first, 0); t < std::max<int64_t>(first, 0) + count; ++t)
    n += contains(s.transactions[t], itemset) ? 1 : 0;
  return n;
}

// A working folder with the stream's data and configuration files.
class StreamFolder {
 public:
  StreamFolder(const RandomStream& s, int32_t topK, int32_t D, int32_t expectedK, int run) {
    dir_ = fs::temp_directory_path() / ("skarnel_stream_" + std::to_string(::getpid()) + "_" + std::to_string(run));
    fs::create_directories(dir_);
    std::ofstream data(dir_ / "data.txt");
    for (const Transaction& t : s.transactions) {
      data << t.size();
      for (int32_t id : t) data << ' ' << id;
      data << '\n';
    }
    const int32_t noOfTransRead = s.R * s.batches;
    std::ofstream config(dir_ / "configSample.txt");
    config << topK << ' ' << expectedK << " 0.01 " << s.numItem << ' ' << s.transactions.size() << " 0.5\n"
           << (dir_ / "data.txt").string() << " tree.txt " << (dir_ / "out.txt").string() << '\n'
           << D << '\n' << s.maxTransSize << '\n' << noOfTransRead << '\n' << s.sigma << '\n'
           << s.R << '\n' << s.noOfBatch << '\n';
  }
  ~StreamFolder() { fs::remove_all(dir_); }
  std::string config() const { return (dir_ / "configSample.txt").string(); }

 private:
  fs::path dir_;
};

}  // namespace skarnel::testing
