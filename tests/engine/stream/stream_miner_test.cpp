// The stream miner as a library: whatever the chunks it is pushed in and the
// threads it mines on, each snapshot is the stream result of the finite run
// over the same batches, and finish is that run's final report.
#include "engine/stream/stream_miner.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "engine/base/errors.h"
#include "engine/base/output.h"
#include "engine/config.h"
#include "engine/stream/run_driver.h"
#include "engine/stream/stream_settings.h"
#include "support/files.h"
#include "support/random_stream.h"

namespace skarnel {
namespace {

using testing::RandomStream;
using testing::StreamFolder;

// "items:count" per entry, in order.
std::string shown(const EntryArray& entries) {
  // Itemset {0, 1} with count 8 becomes "0 1 :8; " and an empty array gives an empty string.
  // Entries are not sorted first, so comparing two of these texts also compares the order of the
  // entries.
  std::string text;
  for (const ItemsetEntry& e : entries) {
    for (int32_t id : e.items) text.append(std::to_string(id)).append(" ");
    text.append(":").append(std::to_string(e.count)).append("; ");
  }
  return text;
}

// The finite run over the first `batches` batches of the folder's stream.
RunResult finiteRun(const StreamFolder& folder, int32_t R, int32_t batches) {
  const e2e::TempDir out;
  ConfigOverrides overrides;
  // Widened to 64 bits before the product. With R = 4 and 3 batches the run reads 12 transactions;
  // with 0 batches it reads none, which gives the expected state before the first batch is full.
  overrides.tokens[11] = std::to_string(int64_t{R} * batches);  // noOfTransRead
  overrides.outDir = out.path().string();
  const Params p = skarnel_input(folder.config(), overrides);
  DiscardOutput nowhere;
  RunOptions options;
  options.threads = 1;
  // The test later hands this range to finish when the stream is shorter than the window.
  options.keepReferenceRange = true;
  return skarnel_process(p, nowhere, options);
}

// K, D and expectedK must be the values the StreamFolder was built with; otherwise the miner and
// the finite runs would mine under different settings and their results could not be compared.
StreamSettings settingsOf(const RandomStream& s, int32_t K, int32_t D, int32_t expectedK, int32_t threads) {
  StreamSettings settings;
  settings.K = K;
  settings.D = D;
  settings.sigma = static_cast<double>(s.sigma);
  settings.R = s.R;
  settings.noOfBatch = s.noOfBatch;
  settings.expectedK = expectedK;
  settings.numItem = s.numItem;
  settings.maxTransSize = s.maxTransSize;
  settings.threads = threads;
  return settings;
}

// How a stream is cut into pushes.
enum class Chunks { kOneAtATime, kWholeBatches, kSeveralBatches, kRandom };

// Only kRandom draws from rng. Its upper bound of 2 * R + 1 lets a push stop inside a batch or run
// across batch ends: with R = 4, a push of 9 from a batch start fills two batches and opens a
// third. The caller cuts the last chunk to what is left.
int32_t nextChunk(Chunks chunks, int32_t R, std::mt19937& rng) {
  switch (chunks) {
    case Chunks::kOneAtATime:
      return 1;
    case Chunks::kWholeBatches:
      return R;
    case Chunks::kSeveralBatches:
      return 3 * R;
    case Chunks::kRandom:
      return std::uniform_int_distribution<int32_t>(1, 2 * R + 1)(rng);
  }
  return 1;
}

// Transactions [from, to) of `s` as items and offsets.
void pushRange(StreamMiner& miner, const RandomStream& s, size_t from, size_t to) {
  // Offsets count from the start of this push, not of the stream, and there is one more of them
  // than transactions: {0, 1} and {1, 2} give items 0 1 1 2 with offsets 0 2 4.
  std::vector<int32_t> items;
  std::vector<int64_t> offsets{0};
  for (size_t t = from; t < to; ++t) {
    items.insert(items.end(), s.transactions[t].begin(), s.transactions[t].end());
    offsets.push_back(static_cast<int64_t>(items.size()));
  }
  miner.push(items, offsets);
}

// The ASSERT leaves only this helper, not the calling test; it keeps the loop from indexing past
// the shorter vector. Index s holds the itemsets of size s + 1, hence the number in the messages.
void expectSameSizes(const std::vector<SizeResult>& got, const std::vector<SizeResult>& want, const std::string& what) {
  ASSERT_EQ(got.size(), want.size()) << what;
  for (size_t s = 0; s < want.size(); ++s) {
    const SizeReport& g = got[s].report;
    const SizeReport& w = want[s].report;
    EXPECT_EQ(shown(got[s].stream), shown(want[s].stream)) << what << ", size " << s + 1;
    EXPECT_EQ(shown(got[s].reference), shown(want[s].reference)) << what << ", size " << s + 1;
    EXPECT_EQ(
        std::vector<int64_t>({g.n0, g.entriesStored, g.streamOutput, g.bomoOutput, g.falsePositives, g.falseNegatives}),
        std::vector<int64_t>({w.n0, w.entriesStored, w.streamOutput, w.bomoOutput, w.falsePositives, w.falseNegatives}))
        << what << ", size " << s + 1;
  }
}

// The parameter is the index of the part, from 0 to kParts - 1.
class StreamMinerPart : public ::testing::TestWithParam<int> {};

constexpr int kRandomStreams = 40;
constexpr int kParts = 4;

TEST_P(StreamMinerPart, SnapshotsAndFinishEqualTheFiniteRuns) {
  // Every part starts from the same seed and draws the settings of all the streams, so stream n is
  // the same whichever part checks it.
  std::mt19937 rng(20261225);
  for (int n = 0; n < kRandomStreams; ++n) {
    const RandomStream s = testing::makeStream(rng);
    const int32_t K = std::uniform_int_distribution<int32_t>(1, std::min(s.numItem, 4))(rng);
    const int32_t D = std::uniform_int_distribution<int32_t>(0, 2)(rng);
    const int32_t expectedK = std::uniform_int_distribution<int32_t>(1, 4)(rng);
    // Chunks change with each stream and threads with every fourth, so 16 streams in a row pair
    // each way of cutting with each thread count: n = 6 gives kSeveralBatches on 2 threads.
    const auto chunks = static_cast<Chunks>(n % 4);
    const int32_t threads = std::vector<int32_t>{1, 2, 3, 8}[static_cast<size_t>(n / 4 % 4)];
    // The cuts have a generator of their own: drawing them from rng would shift the later streams
    // by a number of draws that depends on which streams this part runs.
    std::mt19937 chunkRng(static_cast<uint32_t>(n));
    if (n * kParts / kRandomStreams != GetParam()) continue;  // drawn all the same: the sequence stays
    // A total of R transactions would hold back the counts that reach it.
    if (s.transactions.size() <= static_cast<size_t>(s.R)) continue;
    std::string what = "stream ";
    what.append(std::to_string(n)).append(", ").append(std::to_string(threads)).append(" threads");
    StreamFolder folder(s, K, D, expectedK);
    std::vector<RunResult> runs;
    // runs[b] is the expected state after b whole batches, with runs[0] for pushes that have not
    // yet filled one.
    for (int32_t b = 0; b <= s.batches; ++b) runs.push_back(finiteRun(folder, s.R, b));

    StreamMiner miner(settingsOf(s, K, D, expectedK, threads));
    // The stream goes on past the last batch: the unfinished batch is dropped.
    const size_t total = std::min(s.transactions.size(), size_t(s.R) * s.batches + size_t(s.R) / 2);
    size_t pushed = 0;
    while (pushed < total) {
      const size_t next = std::min(total, pushed + static_cast<size_t>(nextChunk(chunks, s.R, chunkRng)));
      pushRange(miner, s, pushed, next);
      pushed = next;
      const Snapshot snap = miner.snapshot();
      const auto b = static_cast<int32_t>(pushed / static_cast<size_t>(s.R));
      ASSERT_EQ(snap.batches, b) << what;
      EXPECT_EQ(snap.pushed, static_cast<int64_t>(pushed)) << what;
      // The window grows with the batches until it holds noOfBatch of them: with R = 4 and
      // noOfBatch = 2 it counts 4, 8, then stays at 8.
      EXPECT_EQ(snap.windowCount, int64_t{std::min(b, s.noOfBatch)} * s.R) << what;
      ASSERT_EQ(snap.sizes.size(), static_cast<size_t>(expectedK)) << what;
      for (int32_t sz = 0; sz < expectedK; ++sz) {
        EXPECT_EQ(shown(snap.sizes[sz].top), shown(runs[b].sizes[sz].stream)) << what << ", batch " << b;
        EXPECT_EQ(snap.sizes[sz].n0, runs[b].sizes[sz].report.n0) << what << ", batch " << b;
        EXPECT_EQ(snap.sizes[sz].entriesStored, runs[b].sizes[sz].report.entriesStored) << what << ", batch " << b;
      }
    }
    // The run's reference range is the final window once the window is full;
    // before, it reaches past the stream.
    const RunResult& last = runs[s.batches];
    FinishOptions options;
    // The options hold a pointer into runs, which must stay alive until finish returns.
    if (s.batches < s.noOfBatch) options.referenceRange = &last.referenceRange;
    const FinalResult result = miner.finish(options);
    EXPECT_EQ(result.dropped, static_cast<int64_t>(total) - int64_t{s.R} * s.batches) << what;
    EXPECT_EQ(result.referenceFirst, last.referenceFirst) << what;
    EXPECT_EQ(result.referenceCount, last.referenceCount) << what;
    expectSameSizes(result.sizes, last.sizes, what);
  }
}

INSTANTIATE_TEST_SUITE_P(RandomStreams, StreamMinerPart, ::testing::Range(0, kParts));

// Batches of 4 and a window of 2 batches: the 11 transactions of kGood fill two batches and leave
// three over. Valid ids are 0 to 4.
StreamSettings smallSettings(int32_t threads) {
  StreamSettings settings;
  settings.K = 2;
  settings.D = 1;
  settings.R = 4;
  settings.noOfBatch = 2;
  settings.expectedK = 2;
  settings.numItem = 5;
  settings.threads = threads;
  return settings;
}

const std::vector<std::vector<int32_t>> kGood = {{0, 1}, {1, 2}, {0, 1, 2}, {3}, {0, 4}, {1},
                                                 {0, 1}, {2, 3}, {4, 1},    {0}, {1, 2}};

// A bad transaction anywhere in a push is reported with its stream index, and
// none of the push is taken: the miner goes on as if it never came.
TEST(StreamMiner, ABadPushIsRefusedWholeAndTheMinerGoesOn) {
  struct Row {
    std::vector<int32_t> bad;
    const char* message;
  };
  // Each bad transaction has stream index 4: three are pushed before, and a good one leads the
  // same push at index 3.
  const Row rows[] = {
      {{1, 5}, "stream: transaction 4: item 5 outside 0..4\n"},
      {{-1}, "stream: transaction 4: item -1 outside 0..4\n"},
      {{2, 3, 2}, "stream: transaction 4: item 2 repeated\n"},
      {{}, "stream: transaction 4: no items\n"},
  };
  for (int32_t threads : {1, 3}) {
    StreamMiner clean(smallSettings(threads));
    for (const auto& t : kGood) clean.push(t);
    for (const Row& row : rows) {
      StreamMiner miner(smallSettings(threads));
      for (size_t t = 0; t < 3; ++t) miner.push(kGood[t]);
      std::vector<int32_t> items = {kGood[3].begin(), kGood[3].end()};
      std::vector<int64_t> offsets = {0, static_cast<int64_t>(items.size())};
      // An empty bad transaction adds no items, so its offset repeats the one before: 0 1 1.
      items.insert(items.end(), row.bad.begin(), row.bad.end());
      offsets.push_back(static_cast<int64_t>(items.size()));
      try {
        miner.push(items, offsets);
        ADD_FAILURE() << row.message;
      } catch (const RunError& e) {
        EXPECT_EQ(e.message(), row.message);
      }
      EXPECT_EQ(miner.pushed(), 3) << row.message;
      // Starts again at index 3, because the good transaction that shared the refused push was not
      // taken either. The miner ends up with the same 11 transactions as clean.
      for (size_t t = 3; t < kGood.size(); ++t) miner.push(kGood[t]);
      const FinalResult got = miner.finish();
      EXPECT_EQ(got.stream.batches, 2) << row.message;
      EXPECT_EQ(got.dropped, 3) << row.message;
      for (size_t s = 0; s < got.sizes.size(); ++s)
        EXPECT_EQ(shown(got.sizes[s].stream), shown(clean.snapshot().sizes[s].top)) << row.message;
    }
  }
}

// A failure while mining stops the miner: it says so on every later call.
// A finished miner takes no more transactions but still answers snapshots.
TEST(StreamMiner, AFailureOrTheFinishEndsIt) {
  for (int32_t threads : {1, 2}) {
    const StreamSettings settings = smallSettings(threads);
    StreamWiring wiring;
    wiring.batches = batchSettingsOf(settings);
    wiring.threads = threads;
    // The hook throws from within the mining, after the pushed transactions have passed their
    // checks.
    wiring.onSizeUpdate = [](int32_t, int32_t q, Log&) {
      if (q == 7) throw RunError("size update failed\n", 1);
    };
    StreamMiner failing(settings, std::move(wiring));
    try {
      for (const auto& t : kGood) failing.push(t);
      // The error may come out of a push or only here, once the batches under way are waited for,
      // so both calls stand in the try.
      failing.flush();
      ADD_FAILURE() << "no failure";
    } catch (const RunError& e) {
      EXPECT_EQ(e.message(), "size update failed\n");
    }
    try {
      failing.push(kGood[0]);
      ADD_FAILURE() << "pushed after a failure";
    } catch (const RunError& e) {
      // The later call repeats the first error's text behind its own prefix, so the cause is not
      // lost.
      EXPECT_EQ(e.message(), "stream miner: it stopped after a failure: size update failed\n");
    }

    StreamMiner finished(settings);
    for (const auto& t : kGood) finished.push(t);
    finished.finish();
    // Both whole batches still show after the finish; the three transactions left over do not
    // count as a batch.
    EXPECT_EQ(finished.appliedSnapshot().batches, 2);
    try {
      finished.push(kGood[0]);
      ADD_FAILURE() << "pushed after the finish";
    } catch (const RunError& e) {
      EXPECT_EQ(e.message(), "stream miner: the stream was finished; make a new miner for another\n");
    }
  }
}

TEST(StreamMiner, SettingsOutOfRangeAreRefusedWithTheirName) {
  struct Row {
    // The lambdas capture nothing, so they convert to plain function pointers.
    void (*spoil)(StreamSettings&);
    const char* message;
  };
  const Row rows[] = {
      {[](StreamSettings& s) { s.K = 0; }, "settings: K must be at least 1, got 0\n"},
      {[](StreamSettings& s) { s.R = 0; }, "settings: R must be at least 1, got 0\n"},
      {[](StreamSettings& s) { s.numItem = 1; }, "settings: K must be at most numItem, got K 2 and numItem 1\n"},
      {[](StreamSettings& s) { s.sigma = 2; }, "settings: sigma must be above 0 and below 2, got 2\n"},
      {[](StreamSettings& s) { s.maxTransSize = 0; }, "settings: maxTransSize must be at least 1, got 0\n"},
  };
  for (const Row& row : rows) {
    StreamSettings settings = smallSettings(1);
    // Each row spoils one field of settings that are otherwise valid, so the message can only come
    // from that field. Setting numItem to 1 breaks its relation to K, which stays 2, and sigma = 2
    // tests that the upper bound itself is refused.
    row.spoil(settings);
    try {
      StreamMiner miner(settings);
      ADD_FAILURE() << row.message;
    } catch (const RunError& e) {
      EXPECT_EQ(e.message(), row.message);
    }
  }
}

}  // namespace
}  // namespace skarnel
