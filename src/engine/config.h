// The configuration file and the process-wide parameters derived from it.
#pragma once

#include <cstdint>
#include <string>

namespace skarnel {

// Name of the configuration file, looked up in the working directory.
inline constexpr const char* kConfigFile = "configSample.txt";

// Number of hash buckets of every itemset pool.
inline constexpr int32_t noOfSlot = 10001;

// Tokens 1-9: the part of the configuration that every miner run re-reads.
struct MinerConfig {
  int32_t N = 0;            // K: itemsets wanted per size
  int32_t expectedK = 0;    // largest itemset size handled
  float minSupport = 0;     // read, never used
  int32_t numItem = 0;      // item ids run 0..numItem-1
  int32_t numTrans = 0;     // transactions in the data file (not checked)
  float decreaseRate = 0;   // read, never used
  std::string dataFile;     // transaction file
  std::string treeFile;     // read, never used
  std::string outFile;      // emptied by every miner run
};

// Every parameter of a run, read and checked once at start-up.
struct Params {
  MinerConfig config;         // tokens 1-9 as read at start-up
  std::string configFile = kConfigFile;
  int32_t topK = 0;           // K of the stream run (token 1)
  int32_t noOfItem = 0;       // copy of numItem
  int32_t noOfTrans = 0;      // copy of numTrans
  int32_t D = 0;              // additional depth: K + D itemsets tracked per size
  int32_t maxTransSize = 0;   // longest transaction assumed by the observation bound
  int32_t noOfTransRead = 0;  // transactions that form the stream
  double sigma = 0;           // confidence, parsed as float and widened
  int32_t R = 0;              // batch size
  int32_t noOfBatch = 0;      // window length in batches
};

// Reads and checks the configuration file `path` (the start-up reader).
// Throws RunError: "Can't open config. file, <path>.\n" (status 1) when the
// file cannot be opened; one line naming the file and the token when a token
// is missing or not a number; "N > numItem\n", then the "no. of trans. read"
// message, then the range checks (all status 1), in that order.
Params skarnel_input(const std::string& path);

// Re-reads tokens 1-9 of `path`, as every miner run does. Same failures as
// skarnel_input for those tokens; checks no values.
MinerConfig readMinerConfig(const std::string& path);

}  // namespace skarnel
