#include "engine/config.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "engine/errors.h"

namespace skarnel {

namespace {

constexpr const char* kOverrideSource = "--set";

// What a fault in token `index` names: the file, or the command line's
// override.
std::string sourceOf(const std::string& path, const ConfigOverrides& overrides, int index) {
  return overrides.tokens[static_cast<size_t>(index)] ? kOverrideSource : path;
}

// Whitespace-separated tokens of a configuration file, taken in order, each
// replaced by its override when it has one.
class TokenStream {
 public:
  TokenStream(const std::string& path, int tokensWanted, const ConfigOverrides& overrides)
      : path_(path), overrides_(overrides) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw RunError("Can't open config. file, " + path + ".\n", 1);
    std::string token;
    while (static_cast<int>(tokens_.size()) < tokensWanted && in >> token) tokens_.push_back(token);
  }

  const std::string& word() {
    const std::optional<std::string>& given = overrides_.tokens[next_];
    if (given) {
      ++next_;
      return *given;
    }
    if (next_ >= tokens_.size()) fail("is missing");
    return tokens_[next_++];
  }

  int32_t integer() {
    const std::string& t = word();
    errno = 0;
    char* end = nullptr;
    long long v = std::strtoll(t.c_str(), &end, 10);
    if (end == t.c_str() || *end != '\0') failValue("is not an integer", t);
    if (errno == ERANGE || v < INT32_MIN || v > INT32_MAX) failValue("is out of range", t);
    return static_cast<int32_t>(v);
  }

  float real() {
    const std::string& t = word();
    char* end = nullptr;
    float v = std::strtof(t.c_str(), &end);
    if (end == t.c_str() || *end != '\0') failValue("is not a number", t);
    return v;
  }

 private:
  std::string tokenLabel(size_t index) const {
    return "token " + std::to_string(index + 1) + " (" + kTokenNames[index] + ")";
  }
  [[noreturn]] void fail(const char* what) const {
    throw RunError(path_ + ": " + tokenLabel(next_) + " " + what + "\n", 1);
  }
  [[noreturn]] void failValue(const char* what, const std::string& value) const {
    const std::string source = sourceOf(path_, overrides_, static_cast<int>(next_ - 1));
    throw RunError(source + ": " + tokenLabel(next_ - 1) + " " + what + ": '" + value + "'\n", 1);
  }

  std::string path_;
  const ConfigOverrides& overrides_;
  std::vector<std::string> tokens_;
  size_t next_ = 0;
};

MinerConfig readTokens1To9(TokenStream& in) {
  MinerConfig c;
  c.N = in.integer();
  c.expectedK = in.integer();
  c.minSupport = in.real();
  c.numItem = in.integer();
  c.numTrans = in.integer();
  c.decreaseRate = in.real();
  c.dataFile = in.word();
  c.treeFile = in.word();
  c.outFile = in.word();
  return c;
}

// The file's own input names resolve against inDir; outFile goes to the
// output folder.
MinerConfig readResolved(TokenStream& in, const ConfigOverrides& overrides) {
  MinerConfig c = readTokens1To9(in);
  if (!overrides.tokens[6]) c.dataFile = inFolder(overrides.inDir, c.dataFile);
  if (!overrides.tokens[7]) c.treeFile = inFolder(overrides.inDir, c.treeFile);
  c.outFile = inFolder(overrides.outDir, c.outFile);
  return c;
}

[[noreturn]] void rejectRange(const std::string& path, const std::string& what) {
  throw RunError(path + ": " + what + "\n", 1);
}

// Values the later arithmetic cannot take (division by zero, empty arrays,
// the logarithm of a non-positive number), checked after the two fixed checks.
void checkRanges(const std::string& path, const Params& p) {
  auto source = [&](const char* name) { return sourceOf(path, p.overrides, tokenIndex(name)); };
  auto atLeast = [&](const char* name, long long value, long long low) {
    if (value < low)
      rejectRange(source(name), std::string(name) + " must be at least " + std::to_string(low) + ", got " +
                                    std::to_string(value));
  };
  atLeast("N", p.config.N, 1);
  atLeast("numItem", p.config.numItem, 1);
  atLeast("expectedK", p.config.expectedK, 1);
  atLeast("D", p.D, 0);
  atLeast("R", p.R, 1);
  atLeast("noOfBatch", p.noOfBatch, 1);
  atLeast("noOfTransRead", p.noOfTransRead, 0);
  if (!(p.sigma > 0)) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%g", p.sigma);
    rejectRange(source("sigma"), std::string("sigma must be above 0, got ") + buf);
  }
}

bool sameFile(const std::filesystem::path& a, const std::filesystem::path& b) {
  std::error_code ec;
  if (std::filesystem::equivalent(a, b, ec)) return true;  // both exist: one file
  std::error_code ea;
  std::error_code eb;
  const std::filesystem::path ca = std::filesystem::weakly_canonical(a, ea);
  const std::filesystem::path cb = std::filesystem::weakly_canonical(b, eb);
  return !ea && !eb && ca == cb;
}

// Every miner run empties `outFile`: it must not name a file that the run
// reads or writes, or that file would be lost.
void checkOutFile(const std::string& path, const Params& p) {
  const std::string& outDir = p.overrides.outDir;
  const std::pair<const char*, std::string> kept[] = {
      {"the data file", p.config.dataFile}, {"the configuration file", path},
      {"the log", inFolder(outDir, "debug.txt")}, {"the time file", inFolder(outDir, "time.txt")}};
  for (const auto& [what, name] : kept)
    if (sameFile(p.config.outFile, name))
      rejectRange(sourceOf(path, p.overrides, tokenIndex("outFile")),
                  "outFile " + p.config.outFile + " names " + what + ", which every miner run would empty");
}

}  // namespace

int tokenIndex(std::string_view name) {
  for (size_t i = 0; i < kTokenNames.size(); ++i)
    if (name == kTokenNames[i]) return static_cast<int>(i);
  return -1;
}

std::string inFolder(const std::string& folder, const std::string& name) {
  if (folder.empty() || std::filesystem::path(name).is_absolute()) return name;
  return (std::filesystem::path(folder) / name).string();
}

Params skarnel_input(const std::string& path, const ConfigOverrides& overrides) {
  TokenStream in(path, 15, overrides);
  Params p;
  p.configFile = path;
  p.overrides = overrides;
  p.config = readResolved(in, overrides);
  p.noOfItem = p.config.numItem;
  p.noOfTrans = p.config.numTrans;
  p.topK = p.config.N;
  p.D = in.integer();
  p.maxTransSize = in.integer();
  p.noOfTransRead = in.integer();
  float sigma = in.real();
  p.R = in.integer();
  p.noOfBatch = in.integer();
  p.sigma = static_cast<double>(sigma);

  if (p.config.N > p.config.numItem) throw RunError("N > numItem\n", 1);
  if (p.noOfTransRead > p.noOfTrans)
    throw RunError("no. of trans. read > no. of trans in the data set!\n", 1);
  checkRanges(path, p);
  checkOutFile(path, p);
  return p;
}

MinerConfig readMinerConfig(const std::string& path, const ConfigOverrides& overrides) {
  TokenStream in(path, 9, overrides);
  return readResolved(in, overrides);
}

}  // namespace skarnel
