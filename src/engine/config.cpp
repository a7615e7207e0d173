#include "engine/config.h"

#include <sys/stat.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <vector>

#include "engine/base/errors.h"
#include "engine/base/output.h"

namespace skarnel {

namespace {

constexpr const char* kOverrideSource = "--set";

// The longest token taken: a path at most; every number is far shorter.
constexpr size_t kMaxTokenChars = 4096;

bool isSpace(int c) { return c == ' ' || c == '\n' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

std::string tokenLabel(size_t index) { return "token " + std::to_string(index + 1) + " (" + kTokenNames[index] + ")"; }

// What a fault in token `index` names: the file, or the command line's
// override.
std::string sourceOf(const std::string& path, const ConfigOverrides& overrides, size_t index) {
  return overrides.tokens[index] ? kOverrideSource : path;
}

// Whitespace-separated tokens of a configuration file, taken in order, each
// replaced by its override when it has one.
class TokenStream {
 public:
  // Reads up to `tokensWanted` tokens of `in`, named `path` in messages.
  // Throws RunError (status 1) when the stream cannot be read or a token is
  // longer than kMaxTokenChars.
  TokenStream(std::FILE* in, const std::string& path, int tokensWanted, const ConfigOverrides& overrides)
      : path_(path), overrides_(overrides) {
    std::string token;
    while (static_cast<int>(tokens_.size()) < tokensWanted && nextToken(in, token)) tokens_.push_back(token);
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
    if (!wholeToken(t, end)) failValue("is not an integer", t);
    if (errno == ERANGE || v < INT32_MIN || v > INT32_MAX) failValue("is out of range", t);
    return static_cast<int32_t>(v);
  }

  // A single-precision value; one that overflows to an infinity is kept and
  // reported by checkNoOverflow, after the range checks.
  float real() {
    const std::string& t = word();
    errno = 0;
    char* end = nullptr;
    float v = std::strtof(t.c_str(), &end);
    if (!wholeToken(t, end)) failValue("is not a number", t);
    if (errno == ERANGE && std::isinf(v) && !overflowed_) overflowed_ = next_ - 1;
    return v;
  }

  // Throws RunError naming the first real token that overflowed.
  void checkNoOverflow() const {
    if (overflowed_) failAt(*overflowed_, "is out of range: " + quotedToken(textOf(*overflowed_)));
  }

 private:
  // A number's text must be the whole token (a NUL byte inside ends it early).
  static bool wholeToken(const std::string& t, const char* end) {
    return end != t.c_str() && end == t.c_str() + t.size();
  }
  // The next token of `in` into `token`; false at the end of the stream.
  bool nextToken(std::FILE* in, std::string& token) const {
    token.clear();
    int c = std::getc(in);
    while (c != EOF && isSpace(c)) c = std::getc(in);
    for (; c != EOF && !isSpace(c); c = std::getc(in)) {
      if (token.size() == kMaxTokenChars)
        failAt(tokens_.size(),
               "is longer than " + std::to_string(kMaxTokenChars) + " characters: " + quotedToken(token));
      token.push_back(static_cast<char>(c));
    }
    if (std::ferror(in)) throw RunError(path_ + ": cannot be read: " + std::strerror(errno) + "\n", 1);
    return !token.empty();
  }
  // The text taken for token `index`: its override or the file's token.
  const std::string& textOf(size_t index) const {
    const std::optional<std::string>& given = overrides_.tokens[index];
    return given ? *given : tokens_[index];
  }
  [[noreturn]] void failAt(size_t index, const std::string& what) const {
    throw RunError(sourceOf(path_, overrides_, index) + ": " + tokenLabel(index) + " " + what + "\n", 1);
  }
  [[noreturn]] void fail(const char* what) const { failAt(next_, what); }
  [[noreturn]] void failValue(const char* what, const std::string& value) const {
    failAt(next_ - 1, std::string(what) + ": " + quotedToken(value));
  }

  std::string path_;
  const ConfigOverrides& overrides_;
  std::vector<std::string> tokens_;
  size_t next_ = 0;
  std::optional<size_t> overflowed_;  // index of the first real token that overflowed
};

// The configuration file `path`, open for reading.
FilePtr openConfig(const std::string& path) {
  FilePtr file(std::fopen(path.c_str(), "rb"));
  if (!file) throw RunError("Can't open config. file, " + path + ".\n", 1);
  return file;
}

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

std::string shownReal(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%g", v);
  return buf;
}

// Values the later arithmetic cannot take (division by zero, empty arrays,
// the logarithm of a non-positive number), checked after the two fixed checks.
// What a fault in the token named `name` names: the file or "--set".
std::string sourceOf(const std::string& path, const Params& p, const char* name) {
  return sourceOf(path, p.overrides, static_cast<size_t>(tokenIndex(name)));
}

void checkRanges(const std::string& path, const Params& p) {
  auto atLeast = [&](const char* name, long long value, long long low) {
    if (value < low)
      rejectRange(sourceOf(path, p, name),
                  std::string(name) + " must be at least " + std::to_string(low) + ", got " + std::to_string(value));
  };
  atLeast("N", p.config.N, 1);
  atLeast("numItem", p.config.numItem, 1);
  atLeast("expectedK", p.config.expectedK, 1);
  atLeast("D", p.D, 0);
  atLeast("R", p.R, 1);
  atLeast("noOfBatch", p.noOfBatch, 1);
  atLeast("noOfTransRead", p.noOfTransRead, 0);
  if (!(p.sigma > 0)) rejectRange(sourceOf(path, p, "sigma"), "sigma must be above 0, got " + shownReal(p.sigma));
}

// Values that pass the range checks but leave the bounds meaningless: an
// infinity from a real token too large for single precision, and a sigma of
// 2 or more (ln(2 / sigma) <= 0, so every running error is 0 or NaN).
void checkBoundsMeaningful(const std::string& path, const Params& p, const TokenStream& in) {
  in.checkNoOverflow();
  if (!(p.sigma < 2)) rejectRange(sourceOf(path, p, "sigma"), "sigma must be below 2, got " + shownReal(p.sigma));
}

// Tokens 1-9 compared as read: reals by their bits, so that a NaN equals itself.
bool sameValue(int32_t a, int32_t b) { return a == b; }
bool sameValue(float a, float b) { return std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b); }
bool sameValue(const std::string& a, const std::string& b) { return a == b; }

std::string shownValue(int32_t v) { return std::to_string(v); }
std::string shownValue(float v) { return shownReal(static_cast<double>(v)); }
std::string shownValue(const std::string& v) { return quotedToken(v); }

// Every miner run empties `outFile`: it must not name a file that the run
// reads or writes, or that file would be lost.
void checkOutFile(const std::string& path, const Params& p) {
  const std::string& outDir = p.overrides.outDir;
  const std::pair<const char*, std::string> kept[] = {{"the data file", p.config.dataFile},
                                                      {"the configuration file", path},
                                                      {"the log", inFolder(outDir, kDebugFile)},
                                                      {"the time file", inFolder(outDir, kTimeFile)}};
  for (const auto& [what, name] : kept)
    if (sameFile(p.config.outFile, name))
      rejectRange(sourceOf(path, p, "outFile"),
                  "outFile " + p.config.outFile + " names " + what + ", which every miner run would empty");
}

// The output folder `outDir` does not exist yet when the run is to create
// it: then whether it can be made is what counts, judged at the nearest
// folder above it that exists.
std::filesystem::path folderToCheck(const std::filesystem::path& folder, const std::string& outDir) {
  std::error_code ec;
  if (outDir.empty() || std::filesystem::exists(folder, ec) || !sameFile(folder.string(), outDir)) return folder;
  std::filesystem::path above = std::filesystem::absolute(folder, ec).parent_path();
  while (!above.empty() && !std::filesystem::exists(above, ec) && above != above.root_path())
    above = above.parent_path();
  return above;
}

// Why `name` could not be opened for writing (an errno value), 0 when it can;
// nothing is created or changed.
int writeBlocker(const std::string& name, const std::string& outDir) {
  struct stat st {};
  if (::stat(name.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return EISDIR;
    return ::access(name.c_str(), W_OK) == 0 ? 0 : errno;
  }
  if (errno != ENOENT) return errno;
  const std::filesystem::path file(name);
  const std::filesystem::path folder =
      folderToCheck(file.has_parent_path() ? file.parent_path() : std::filesystem::path("."), outDir);
  return ::access(folder.c_str(), W_OK | X_OK) == 0 ? 0 : errno;
}

// Every miner run creates outFile: found at start-up when it cannot be.
void checkOutFileWritable(const std::string& path, const Params& p) {
  if (const int error = writeBlocker(p.config.outFile, p.overrides.outDir))
    rejectRange(sourceOf(path, p, "outFile"),
                "outFile " + p.config.outFile + " (the output file) cannot be created: " + std::strerror(error));
}

}  // namespace

bool sameFile(const std::string& a, const std::string& b) {
  namespace fs = std::filesystem;
  std::error_code ec;
  if (fs::equivalent(a, b, ec)) return true;  // both exist: one file
  std::error_code ea;
  std::error_code eb;
  const fs::path ca = fs::weakly_canonical(fs::absolute(a, ea), ea);
  const fs::path cb = fs::weakly_canonical(fs::absolute(b, eb), eb);
  return !ea && !eb && ca == cb;
}

int tokenIndex(std::string_view name) {
  for (size_t i = 0; i < kTokenNames.size(); ++i)
    if (name == kTokenNames[i]) return static_cast<int>(i);
  return -1;
}

std::string inFolder(const std::string& folder, const std::string& name) {
  if (folder.empty() || std::filesystem::path(name).is_absolute()) return name;
  return (std::filesystem::path(folder) / name).string();
}

Params parseParams(std::FILE* in, const std::string& path, const ConfigOverrides& overrides) {
  TokenStream tokens(in, path, 15, overrides);
  Params p;
  p.configFile = path;
  p.overrides = overrides;
  p.config = readResolved(tokens, overrides);
  p.noOfItem = p.config.numItem;
  p.noOfTrans = p.config.numTrans;
  p.topK = p.config.N;
  p.D = tokens.integer();
  p.maxTransSize = tokens.integer();
  p.noOfTransRead = tokens.integer();
  float sigma = tokens.real();
  p.R = tokens.integer();
  p.noOfBatch = tokens.integer();
  p.sigma = static_cast<double>(sigma);

  if (p.config.N > p.config.numItem) throw RunError("N > numItem\n", 1);
  if (p.noOfTransRead > p.noOfTrans) throw RunError("no. of trans. read > no. of trans in the data set!\n", 1);
  checkRanges(path, p);
  checkBoundsMeaningful(path, p, tokens);
  return p;
}

Params skarnel_input(const std::string& path, const ConfigOverrides& overrides) {
  Params p = parseParams(openConfig(path).get(), path, overrides);
  checkOutFile(path, p);
  checkDataFileKept(sourceOf(path, p, "dataFile"), p.config.dataFile, inFolder(overrides.outDir, kDebugFile),
                    inFolder(overrides.outDir, kTimeFile));
  checkOutFileWritable(path, p);
  return p;
}

MinerConfig parseMinerConfig(std::FILE* in, const std::string& path, const ConfigOverrides& overrides) {
  TokenStream tokens(in, path, 9, overrides);
  return readResolved(tokens, overrides);
}

MinerConfig readMinerConfig(const std::string& path, const ConfigOverrides& overrides) {
  return parseMinerConfig(openConfig(path).get(), path, overrides);
}

void checkDataFileKept(const std::string& configPath, const std::string& dataFile, const std::string& debugPath,
                       const std::string& timePath) {
  const std::pair<const char*, const std::string&> written[] = {{"the log", debugPath}, {"the time file", timePath}};
  for (const auto& [what, name] : written)
    if (sameFile(dataFile, name))
      rejectRange(configPath, "dataFile " + dataFile + " names " + what + " " + name +
                                  ", which the run creates empty: the data would be lost");
}

void checkUnchanged(const MinerConfig& startup, const MinerConfig& reread, const std::string& path) {
  size_t index = 0;
  auto same = [&](const auto& before, const auto& now) {
    if (!sameValue(before, now))
      throw RunError(path + ": " + tokenLabel(index) + " changed during the run: it was " + shownValue(before) +
                         " at start-up, it is now " + shownValue(now) + "\n",
                     1);
    ++index;
  };
  same(startup.N, reread.N);
  same(startup.expectedK, reread.expectedK);
  same(startup.minSupport, reread.minSupport);
  same(startup.numItem, reread.numItem);
  same(startup.numTrans, reread.numTrans);
  same(startup.decreaseRate, reread.decreaseRate);
  same(startup.dataFile, reread.dataFile);
  same(startup.treeFile, reread.treeFile);
  same(startup.outFile, reread.outFile);
}

}  // namespace skarnel
