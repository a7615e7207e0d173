// The window store over random streams, checked against brute-force counts.
#include "engine/stream/stream_run.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "engine/base/log.h"
#include "engine/config.h"
#include "engine/miner/bomo.h"
#include "engine/miner/first_pass.h"
#include "engine/stream/batch_pipeline.h"
#include "engine/stream/selection.h"
#include "engine/transactions.h"
#include "support/captured_log.h"
#include "support/random_stream.h"

namespace skarnel {
namespace {

namespace fs = std::filesystem;

using testing::bruteCount;
using testing::makeStream;
using testing::RandomStream;
using testing::StreamFolder;

using ItemsetKey = std::pair<int32_t, std::vector<int32_t>>;  // size index, items

// Checks, after each batch of a run, that every stored count is a lower
// bound of the window's support, and exact for the itemsets stored since the
// window's first batch (in their first stint).
class StoredCountChecks {
 public:
  StoredCountChecks(const RandomStream& s, const Params& p, int run) : s_(s), p_(p), run_(run) {}

  void afterBatch(const StreamRun& stream, int32_t b) {
    const int32_t expectedK = p_.config.expectedK;
    const int32_t windowFirst = std::max(1, b - p_.noOfBatch + 1);
    std::map<ItemsetKey, int32_t> stillStored;
    for (int32_t sz = 0; sz < expectedK; ++sz) {
      const ItemsetPool entries = stream.setF()[sz].entries();
      for (const EntryArray& bucket : entries.buckets) {
        for (const ItemsetEntry& e : bucket) {
          ItemsetKey key{sz, e.items};
          ASSERT_TRUE(std::is_sorted(e.items.begin(), e.items.end()));
          const int32_t truth =
              bruteCount(s_, int64_t{windowFirst - 1} * p_.R, int64_t{b - windowFirst + 1} * p_.R, e.items);
          EXPECT_LE(e.count, truth) << "run " << run_ << " batch " << b;
          auto since = firstStored_.find(key);
          const int32_t from = since == firstStored_.end() ? b : since->second;
          const bool firstStint = since != firstStored_.end() || (from == b && !everStored_.count(key));
          if (firstStint && from <= windowFirst) {
            EXPECT_EQ(e.count, truth) << "run " << run_ << " batch " << b;
          }
          stillStored[key] = firstStint ? from : -1;
        }
      }
    }
    // An itemset stored again after a removal may be over-subtracted when
    // an older batch that counted it expires: only first stints are held to
    // exactness. What a batch stored is in its batch pool.
    firstStored_.clear();
    for (auto& [key, from] : stillStored)
      if (from > 0) firstStored_[key] = from;
    const std::vector<FlatPool>& added = stream.batchPools().front();
    for (int32_t sz = 0; sz < expectedK; ++sz)
      added[sz].forEachEntry([&](int32_t, std::span<const int32_t> ids, int32_t) {
        everStored_.insert({sz, std::vector<int32_t>(ids.begin(), ids.end())});
      });
  }

 private:
  const RandomStream& s_;
  const Params& p_;
  int run_;
  std::map<ItemsetKey, int32_t> firstStored_;  // batch since which an itemset is stored
  std::set<ItemsetKey> everStored_;
};

// Thread counts every random stream runs with: one, batches made ahead, and
// more threads than batches may be ahead at once.
constexpr int32_t kThreadCounts[] = {1, 2, 3, kMaxBatchesAhead + 2};

// The random runs, drawn from one sequence, are checked in this many parts,
// each a test of its own, so that ctest runs them side by side.
constexpr int kRandomRuns = 150;
constexpr int kParts = 5;

// Declared items of the streams whose ids are spread.
constexpr int32_t kSpreadUniverse = kMinDenseFirstPassItems + 4500;

// Maps the ids of `s` one to one onto ids spread over `universe`.
void spreadIds(RandomStream& s, int32_t universe) {
  std::vector<int32_t> to(static_cast<size_t>(s.numItem));
  for (int32_t id = 0; id < s.numItem; ++id) to[static_cast<size_t>(id)] = id * (universe / s.numItem) + id % 7;
  for (testing::Transaction& t : s.transactions)
    for (int32_t& id : t) id = to[static_cast<size_t>(id)];
  s.numItem = universe;
}

class StreamRunPart : public ::testing::TestWithParam<int> {};

TEST_P(StreamRunPart, StoredCountsAreBoundsAndExactSinceTheWindowStarts) {
  std::mt19937 rng(20261222);
  for (int run = 0; run < kRandomRuns; ++run) {
    RandomStream s = makeStream(rng);
    // Every tenth stream spreads its ids over many more declared items than
    // a batch holds, where the miner's first pass keeps only the items that occur.
    if (run % 10 == 0) spreadIds(s, kSpreadUniverse);
    const int32_t topK = std::uniform_int_distribution<int32_t>(1, std::min(s.numItem, 4))(rng);
    const int32_t D = std::uniform_int_distribution<int32_t>(0, 2)(rng);
    const int32_t expectedK = std::uniform_int_distribution<int32_t>(1, 4)(rng);
    if (run * kParts / kRandomRuns != GetParam()) continue;  // drawn all the same: the sequence stays
    StreamFolder folder(s, topK, D, expectedK);
    const Params p = skarnel_input(folder.config());
    std::string oneThreadOut;
    std::string oneThreadDebug;
    for (int32_t threads : kThreadCounts) {
      testing::CapturedLog captured;
      StreamRun stream(streamSettingsOf(p), captured.log());
      StoredCountChecks checks(s, p, run);
      TransactionReader reader(p.config.dataFile, p.noOfItem, "cannot open\n", 1);
      runBatches(
          stream, batchSettingsOf(p), s.batches, threads, [&] { return reader.read(p.R); }, captured.log(),
          [&](int64_t b) { checks.afterBatch(stream, static_cast<int32_t>(b)); });
      if (threads == 1) {
        oneThreadOut = captured.out();
        oneThreadDebug = captured.debug();
      }
      EXPECT_EQ(captured.out(), oneThreadOut) << "run " << run << " threads " << threads;
      EXPECT_EQ(captured.debug(), oneThreadDebug) << "run " << run << " threads " << threads;
    }

    // The reference run's counts are exact supports over its range.
    const int64_t count = int64_t{p.noOfBatch} * p.R;
    const int64_t first = int64_t{p.noOfTransRead} - count;
    const TransactionBlock block =
        readRange(p.config.dataFile, p.noOfItem, first, static_cast<int32_t>(count), "cannot open\n", 1);
    MinerResult reference = processBOMO(p.configFile, block, p.topK, expectedK);
    sortItemOrder(reference.perSize);
    for (const EntryArray& size : reference.perSize)
      for (const ItemsetEntry& e : size) EXPECT_EQ(e.count, bruteCount(s, first, count, e.items)) << "run " << run;
  }
}

INSTANTIATE_TEST_SUITE_P(RandomStreams, StreamRunPart, ::testing::Range(0, kParts));

}  // namespace
}  // namespace skarnel
