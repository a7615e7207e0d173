// The configuration file and the process-wide parameters derived from it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace skarnel {

// Name of the configuration file, looked up in the working directory.
inline constexpr const char* kConfigFile = "configSample.txt";

// The log and the time file of a run, created empty in the working directory.
inline constexpr const char* kDebugFile = "debug.txt";
inline constexpr const char* kTimeFile = "time.txt";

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

// Reads and checks the configuration file `path` (the start-up reader): the
// values as parseParams does, then the files they name. Throws RunError
// (status 1): "Can't open config. file, <path>.\n" when the file cannot be
// opened; parseParams' failures; then one line naming the file when outFile
// names the data file, `path`, the log or the time file, when dataFile names
// the log or the time file (checkDataFileKept), or when outFile cannot be
// created. Nothing is created.
Params skarnel_input(const std::string& path);

// Reads the fifteen tokens of the open stream `in` (named `path` in
// messages) and checks their values; looks at no file they name. Throws
// RunError (status 1) naming `path`, in this order: the stream cannot be read
// ("<path>: cannot be read: <reason>") or a token is longer than 4096
// characters; a token is missing or not a number of its kind (the whole token:
// a NUL byte inside is not part of a number); "N > numItem\n"; the "no. of
// trans. read" message; the range checks; a real token that overflows single
// precision; sigma >= 2. Offending tokens are shown as quotedToken does.
Params parseParams(std::FILE* in, const std::string& path);

// Re-reads tokens 1-9 of `path`, as every miner run does. Same failures as
// skarnel_input for opening and reading those tokens; checks no values.
MinerConfig readMinerConfig(const std::string& path);
// The same from the open stream `in`.
MinerConfig parseMinerConfig(std::FILE* in, const std::string& path);

// The run creates the log `debugPath` and the time file `timePath` empty:
// throws RunError naming `configPath` (status 1) when `dataFile` names either,
// by its name or as the same file (a hard link, another path).
void checkDataFileKept(const std::string& configPath, const std::string& dataFile, const std::string& debugPath,
                       const std::string& timePath);

// A miner run's re-read tokens 1-9 (`reread`, after any adjustment the run
// applies to them) must equal those of start-up. Throws RunError naming
// `path`, the first token that differs and both values (status 1). Reals
// compare by their bits.
void checkUnchanged(const MinerConfig& startup, const MinerConfig& reread, const std::string& path);

}  // namespace skarnel
