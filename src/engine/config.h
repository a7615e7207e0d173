// The configuration file and the process-wide parameters derived from it.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace skarnel {

// Name of the configuration file, looked up in the working directory.
inline constexpr const char* kConfigFile = "configSample.txt";

// The log and the time file of a run, created empty in the working directory.
inline constexpr const char* kDebugFile = "debug.txt";
inline constexpr const char* kTimeFile = "time.txt";

// Number of hash buckets of every itemset pool.
inline constexpr int32_t noOfSlot = 10001;

// The names of the fifteen tokens in file order: token n is kTokenNames[n - 1].
inline constexpr std::array<const char*, 15> kTokenNames = {
    "N", "expectedK",    "minSupport",    "numItem", "numTrans", "decreaseRate", "dataFile", "treeFile", "outFile",
    "D", "maxTransSize", "noOfTransRead", "sigma",   "R",        "noOfBatch"};

// Index (0..14) of the token named `name` (as in kTokenNames, case
// sensitive), or -1 when no token has that name.
int tokenIndex(std::string_view name);

// What a run puts in place of the configuration file's contents, and where it
// writes. It holds for the whole run: it is applied after every read of the
// file, the start-up read and every miner run's re-read alike. Empty: the run
// reads the file as it stands and writes to the working directory.
struct ConfigOverrides {
  // Per token index: the text read in place of the file's token (a token the
  // file lacks included), checked like it; faults in it name "--set" instead
  // of the file. A file name given here is taken as it stands.
  std::array<std::optional<std::string>, 15> tokens;
  // Folder that the file's own relative dataFile and treeFile resolve
  // against ("" = the working directory).
  std::string inDir;
  // Folder of debug.txt, time.txt and of a relative outFile ("" = the
  // working directory). It must exist when the run starts.
  std::string outDir;
};

// `name` inside `folder` ("" = the working directory); an absolute name is
// kept as it stands.
std::string inFolder(const std::string& folder, const std::string& name);

// Tokens 1-9: the part of the configuration that every miner run re-reads.
struct MinerConfig {
  int32_t N = 0;           // K: itemsets wanted per size
  int32_t expectedK = 0;   // largest itemset size handled
  float minSupport = 0;    // read, never used
  int32_t numItem = 0;     // item ids run 0..numItem-1
  int32_t numTrans = 0;    // transactions in the data file (not checked)
  float decreaseRate = 0;  // read, never used
  std::string dataFile;    // transaction file
  std::string treeFile;    // read, never used
  std::string outFile;     // emptied by every miner run
};

// Every parameter of a run, read and checked once at start-up.
struct Params {
  MinerConfig config;  // tokens 1-9 as read at start-up
  std::string configFile = kConfigFile;
  ConfigOverrides overrides;  // applied to every read of configFile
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

// Where a miner run's configuration comes from: the file it re-reads, the
// overrides applied to that read (as at start-up) and, when given, the
// values the run started with, which the re-read ones must equal. A path
// alone reads the file as it stands and compares nothing.
struct MinerConfigSource {
  MinerConfigSource(std::string configPath) : path(std::move(configPath)) {}  // NOLINT: a path is a source
  // The run's own: its configuration file, its overrides, its start-up values.
  explicit MinerConfigSource(const Params& params)
      : path(params.configFile), overrides(params.overrides), startup(&params.config) {}

  // A source that reads no file: every miner run takes `values` as they
  // stand, and makes no output file when values.outFile is empty.
  static MinerConfigSource fixed(MinerConfig values) {
    MinerConfigSource source{std::string()};
    source.fixedValues = std::move(values);
    return source;
  }

  std::string path;
  ConfigOverrides overrides;
  const MinerConfig* startup = nullptr;    // borrowed: must outlive every use of the source
  std::optional<MinerConfig> fixedValues;  // set: no file is read
};

// Reads and checks the configuration file `path` (the start-up reader): the
// values as parseParams does, then the files they name. Throws RunError
// (status 1): "Can't open config. file, <path>.\n" when the file cannot be
// opened; parseParams' failures; then one line naming the file when outFile
// names the data file, `path`, the log or the time file, when dataFile names
// the log or the time file (checkDataFileKept), or when outFile cannot be
// created. Nothing is created. `overrides` replace tokens before they are
// checked; dataFile and treeFile from the file resolve against
// overrides.inDir, outFile, the log and the time file against overrides.outDir.
Params skarnel_input(const std::string& path, const ConfigOverrides& overrides = {});

// Reads the fifteen tokens of the open stream `in` (named `path` in
// messages), applies `overrides`, and checks the values; looks at no file
// they name. Throws RunError (status 1) naming `path` (or "--set" for an
// override), in this order: the stream cannot be read ("<path>: cannot be
// read: <reason>") or a token is longer than 4096 characters; a token is
// missing or not a number of its kind (the whole token: a NUL byte inside is
// not part of a number); "N > numItem\n"; the "no. of trans. read" message;
// the range checks; a real token that overflows single precision; sigma >= 2.
// Offending tokens are shown as quotedToken does.
Params parseParams(std::FILE* in, const std::string& path, const ConfigOverrides& overrides = {});

// Re-reads tokens 1-9 of `path`, as every miner run does, with the same
// overrides and names resolved as by skarnel_input. Same failures as
// skarnel_input for opening and reading those tokens; checks no values.
MinerConfig readMinerConfig(const std::string& path, const ConfigOverrides& overrides = {});
// The same from the open stream `in`.
MinerConfig parseMinerConfig(std::FILE* in, const std::string& path, const ConfigOverrides& overrides = {});

// True when `a` and `b` name one file: the same file when both exist (any
// path, a hard link), otherwise the same place once made absolute and
// resolved as far as it exists.
bool sameFile(const std::string& a, const std::string& b);

// The run creates the log `debugPath` and the time file `timePath` empty:
// throws RunError naming `configPath` (status 1) when `dataFile` names either,
// by its name or as the same file (a hard link, another path).
void checkDataFileKept(const std::string& configPath, const std::string& dataFile, const std::string& debugPath,
                       const std::string& timePath);

// A miner run's re-read tokens 1-9 (`reread`, after the overrides the run
// applies to them) must equal those of start-up. Throws RunError naming
// `path`, the first token that differs and both values (status 1). Reals
// compare by their bits.
void checkUnchanged(const MinerConfig& startup, const MinerConfig& reread, const std::string& path);

}  // namespace skarnel
