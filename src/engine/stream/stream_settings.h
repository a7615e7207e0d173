// The settings of a stream miner, and what every batch's making takes from
// them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "engine/config.h"

namespace skarnel {

// Everything a stream miner is built from; no file is read. The defaults
// are those the program's import writes into a configuration.
struct StreamSettings {
  int32_t K = 10;         // itemsets wanted per size (topK)
  int32_t D = 5;          // additional depth: K + D itemsets tracked per size
  double sigma = 0.1;     // confidence of the error bounds, in (0, 2)
  int32_t R = 1000;       // transactions per batch
  int32_t noOfBatch = 4;  // window length in batches
  int32_t expectedK = 3;  // largest itemset size kept
  int32_t numItem = 0;    // item ids run 0..numItem-1; at least K
  // Longest transaction the observation bound assumes when the first batch
  // sets n0; unset: the longest transaction of the first batch.
  std::optional<int32_t> maxTransSize;
  int32_t threads = 0;          // threads that mine batches ahead; 0: one per core
  std::string name = "stream";  // names the stream in messages
};

// Throws RunError (status 1) with one line naming the first setting out of
// its range: K, numItem, expectedK, R and noOfBatch at least 1, D at least
// 0, sigma above 0 and below 2, K at most numItem, threads at least 0.
void checkSettings(const StreamSettings& settings);

// What the making of one batch takes, built once by the stream.
struct BatchSettings {
  int32_t R = 0;
  int32_t expectedK = 0;
  int32_t kd = 0;  // K + D, saturated: the batch's candidate cut per size
  double sigma = 0;
  int32_t numItem = 0;  // the transactions' ids were checked against it
  // Where each batch's miner run takes tokens 1-9 from: the run's
  // configuration file re-read, or fixed values.
  MinerConfigSource miner{std::string()};
};

// K + D formed wide and saturated at INT32_MAX.
int32_t kdOf(const StreamSettings& settings);

// The miner values of a stream that reads no configuration: its K, sizes and
// numItem, no output file, and no total of transactions (so no count is
// ever held back for reaching one).
MinerConfig minerConfigOf(const StreamSettings& settings);

// The stream settings of the run that `params` describe (threads left at 0).
StreamSettings streamSettingsOf(const Params& params);

// What its batches take: the values of `settings`, and every miner run
// re-reading the run's configuration file (MinerConfigSource(params)).
// `params` must outlive the result.
BatchSettings batchSettingsOf(const Params& params);
// The same for a stream that reads no configuration (minerConfigOf).
BatchSettings batchSettingsOf(const StreamSettings& settings);

}  // namespace skarnel
