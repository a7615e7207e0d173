// Random streams in a working folder (data and configuration files), and
// brute-force counts over them.
#pragma once

#include <algorithm>
#include <cstdint>
#include <random>
#include <set>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "support/config_text.h"
#include "support/files.h"
#include "support/transaction_data.h"

namespace skarnel::testing {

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
  s.sigma = std::uniform_real_distribution<float>(0.2f, 1.95f)(rng);   // near 2: tight caps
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

// Transactions first..first+count-1 of `s` (from 0 when first < 0) holding
// every item of `itemset`.
inline int32_t bruteCount(const RandomStream& s, int64_t first, int64_t count, const std::vector<int32_t>& itemset) {
  const auto from = static_cast<size_t>(std::max<int64_t>(first, 0));
  return bruteForceCount(std::span(s.transactions).subspan(from, static_cast<size_t>(count)), itemset);
}

// A working folder with the stream's data and configuration files.
class StreamFolder {
 public:
  StreamFolder(const RandomStream& s, int32_t topK, int32_t D, int32_t expectedK) {
    std::ostringstream sigma;
    sigma << s.sigma;  // as a stream prints it: six significant digits
    dir_.write("data.txt", dataText(s.transactions));
    dir_.write("configSample.txt",
               e2e::configText({std::to_string(topK), std::to_string(expectedK), "0.01", std::to_string(s.numItem),
                                std::to_string(s.transactions.size()), "0.5", (dir_ / "data.txt").string(), "tree.txt",
                                (dir_ / "out.txt").string(), std::to_string(D), std::to_string(s.maxTransSize),
                                std::to_string(s.R * s.batches), sigma.str(), std::to_string(s.R),
                                std::to_string(s.noOfBatch)}));
  }
  std::string config() const { return (dir_ / "configSample.txt").string(); }

 private:
  e2e::TempDir dir_;
};

}  // namespace skarnel::testing
