/*
 * Checks a stream's settings and derives from them what its batches and miner runs take. Run
 * parameters are first turned into stream settings, so both ways to batch settings share one
 * helper and differ only in their source of miner values. The conversions do not check ranges
 * themselves.
 */
#include "engine/stream/stream_settings.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>

#include "engine/base/errors.h"

namespace skarnel {

namespace {

[[noreturn]] void reject(const std::string& what) { throw RunError("settings: " + what + "\n", 1); }

void atLeast(const char* name, int64_t value, int64_t low) {
  if (value < low)
    reject(std::string(name) + " must be at least " + std::to_string(low) + ", got " + std::to_string(value));
}

}  // namespace

void checkSettings(const StreamSettings& s) {
  atLeast("K", s.K, 1);
  atLeast("numItem", s.numItem, 1);
  atLeast("expectedK", s.expectedK, 1);
  atLeast("D", s.D, 0);
  atLeast("R", s.R, 1);
  atLeast("noOfBatch", s.noOfBatch, 1);
  atLeast("threads", s.threads, 0);
  // Written as a negated range test so that NaN, which fails both comparisons, is rejected too.
  if (!(s.sigma > 0 && s.sigma < 2)) {
    char shown[32];
    std::snprintf(shown, sizeof shown, "%g", s.sigma);
    reject(std::string("sigma must be above 0 and below 2, got ") + shown);
  }
  if (s.K > s.numItem)
    reject("K must be at most numItem, got K " + std::to_string(s.K) + " and numItem " + std::to_string(s.numItem));
  // Tests whether a value is set, not whether it is nonzero: a set 0 is rejected, an unset one
  // passes.
  if (s.maxTransSize) atLeast("maxTransSize", *s.maxTransSize, 1);
}

// The defaults 10 and 5 give 15; K = INT32_MAX with D = 5 stays at INT32_MAX.
int32_t kdOf(const StreamSettings& s) { return static_cast<int32_t>(std::min<int64_t>(int64_t{s.K} + s.D, INT32_MAX)); }

MinerConfig minerConfigOf(const StreamSettings& s) {
  MinerConfig c;
  c.N = s.K;
  c.expectedK = s.expectedK;
  c.numItem = s.numItem;
  c.numTrans = INT32_MAX;  // no batch holds that many transactions
  return c;
}

StreamSettings streamSettingsOf(const Params& p) {
  StreamSettings s;
  s.K = p.topK;
  s.D = p.D;
  s.sigma = p.sigma;
  s.R = p.R;
  s.noOfBatch = p.noOfBatch;
  s.expectedK = p.config.expectedK;
  s.numItem = p.noOfItem;
  s.maxTransSize = p.maxTransSize;
  return s;
}

namespace {

BatchSettings batchSettingsFrom(const StreamSettings& s, MinerConfigSource miner) {
  // Filled by position, so the order must match the members of BatchSettings; swapped int32_t
  // values would still compile.
  return {s.R, s.expectedK, kdOf(s), s.sigma, s.numItem, std::move(miner)};
}

}  // namespace

BatchSettings batchSettingsOf(const Params& p) { return batchSettingsFrom(streamSettingsOf(p), MinerConfigSource(p)); }

BatchSettings batchSettingsOf(const StreamSettings& s) {
  return batchSettingsFrom(s, MinerConfigSource::fixed(minerConfigOf(s)));
}

}  // namespace skarnel
