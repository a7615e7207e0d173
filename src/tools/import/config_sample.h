// The configSample.txt that import writes beside the data: the data's own
// figures and defaults that give a first run of a sliding window.
#pragma once

#include <cstdint>
#include <string>

namespace skarnel::tools {

// What the configuration takes from the data.
struct DataShape {
  int32_t numItem = 0;       // distinct items
  int32_t numTrans = 0;      // transactions
  int32_t maxTransSize = 0;  // longest transaction
};

// The defaults, documented in the README and in `skarnel import --help`.
inline constexpr int32_t kDefaultK = 10;         // itemsets wanted per size (at most numItem)
inline constexpr int32_t kDefaultExpectedK = 3;  // sizes 1..3 (at most the longest transaction)
inline constexpr int32_t kDefaultD = 5;          // 10 + 5 itemsets tracked per size
inline constexpr const char* kDefaultSigma = "0.1";
inline constexpr int32_t kBatchesInFile = 10;    // R = numTrans / 10 (at least 1)
inline constexpr int32_t kDefaultNoOfBatch = 4;  // window of 4 batches (fewer for under 4 transactions)
inline constexpr const char* kDataFileName = "data.txt";
inline constexpr const char* kItemsFileName = "items.txt";
inline constexpr const char* kConfigFileName = "configSample.txt";

// The values written, in token order where they vary with the data.
struct ConfigSample {
  int32_t K = 0;
  int32_t expectedK = 0;
  DataShape shape;
  int32_t D = kDefaultD;
  int32_t noOfTransRead = 0;  // the whole batches of R in the file: R x (numTrans / R)
  int32_t R = 0;
  int32_t noOfBatch = kDefaultNoOfBatch;
};

// The configuration for data of `shape`. The values pass the run's checks.
// REQUIRES: every figure of `shape` at least 1.
ConfigSample configSampleFor(const DataShape& shape);

// The 15 tokens of `sample` in the conventional layout (1-6 on the first
// line, 7-9 on the second, the rest one per line), with minimum support 0.01
// and decrease rate 0.5 (both unused), files data.txt tree.txt out.txt and
// sigma kDefaultSigma.
std::string configSampleText(const ConfigSample& sample);

}  // namespace skarnel::tools
