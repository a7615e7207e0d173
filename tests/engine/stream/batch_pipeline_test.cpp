// The batch loop on several threads: what it writes, and where it fails, is
// that of one thread doing each batch in turn.
#include "engine/stream/batch_pipeline.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/base/errors.h"
#include "engine/config.h"
#include "engine/stream/stream_run.h"
#include "engine/transactions.h"
#include "support/captured_log.h"
#include "support/random_stream.h"

namespace skarnel {
namespace {

using testing::RandomStream;
using testing::StreamFolder;

// A random stream of at least `batches` batches.
RandomStream streamOfBatches(int32_t batches) {
  std::mt19937 rng(2026);
  for (;;) {
    RandomStream s = testing::makeStream(rng);
    if (s.batches >= batches) return s;
  }
}

// How a batch is spoilt at its turn to be read.
enum class Fault {
  kNone,
  kRead,      // the read fails
  kMiner,     // the miner run fails: the batch was checked against another numItem
  kNoMemory,  // the read runs out of memory
};

struct Outcome {
  std::string out;
  std::string debug;
  std::string failure;  // the RunError's message, "out of memory", or empty
  int64_t applied = 0;  // batches applied
};

Outcome runWith(const Params& p, int64_t batches, int32_t threads, Fault fault, int64_t faultAt,
                SizeUpdateHook onSizeUpdate = {}) {
  testing::CapturedLog captured;
  StreamRun run(streamSettingsOf(p), captured.log(), std::move(onSizeUpdate));
  TransactionReader reader(p.config.dataFile, p.noOfItem, "cannot open\n", 1);
  int64_t read = 0;
  const NextBatch next = [&] {
    TransactionBlock batch = reader.read(p.R);
    if (++read != faultAt) return batch;
    if (fault == Fault::kRead) throw RunError("data.txt: read failed\n", 1);
    if (fault == Fault::kNoMemory) throw std::bad_alloc();
    if (fault == Fault::kMiner) batch.numItem += 1;
    return batch;
  };
  Outcome o;
  try {
    runBatches(run, batchSettingsOf(p), batches, threads, next, captured.log(), [&](int64_t b) { o.applied = b; });
  } catch (const RunError& e) {
    o.failure = e.message();
  } catch (const std::bad_alloc&) {
    o.failure = "out of memory";
  }
  o.out = captured.out();
  o.debug = captured.debug();
  return o;
}

TEST(BatchPipeline, EveryThreadCountWritesAndFailsAsOneThread) {
  const RandomStream s = streamOfBatches(5);
  StreamFolder folder(s, 2, 1, 3);
  const Params p = skarnel_input(folder.config());
  struct Row {
    const char* what;
    Fault fault;
    int64_t at;
  };
  const Row rows[] = {
      {"no fault", Fault::kNone, 0},
      {"read of batch 1", Fault::kRead, 1},
      {"read of batch 4", Fault::kRead, 4},
      {"miner run of batch 3", Fault::kMiner, 3},
      {"miner run of batch 1", Fault::kMiner, 1},
      {"memory on batch 2", Fault::kNoMemory, 2},
  };
  for (const Row& row : rows) {
    const Outcome one = runWith(p, s.batches, 1, row.fault, row.at);
    EXPECT_EQ(one.applied, row.fault == Fault::kNone ? s.batches : row.at - 1) << row.what;
    EXPECT_EQ(one.failure.empty(), row.fault == Fault::kNone) << row.what;
    for (int32_t threads : {2, 3, 8}) {
      const Outcome many = runWith(p, s.batches, threads, row.fault, row.at);
      EXPECT_EQ(many.out, one.out) << row.what << ", " << threads << " threads";
      EXPECT_EQ(many.debug, one.debug) << row.what << ", " << threads << " threads";
      EXPECT_EQ(many.failure, one.failure) << row.what << ", " << threads << " threads";
      EXPECT_EQ(many.applied, one.applied) << row.what << ", " << threads << " threads";
    }
  }
}

// How a size's window update is spoilt: after a line of its own, it fails.
enum class SizeFault {
  kNone,      // the line only
  kRunError,  // then a RunError
  kNoMemory,  // then exhausted memory
};

SizeUpdateHook sizeFault(const Params& p, SizeFault fault, int64_t batch, int32_t size) {
  return [&p, fault, batch, size](int32_t s, int32_t q, Log& log) {
    log.both("size %d of batch %d starts\n", s, q / p.R);
    if ((q + 1) / p.R != batch || s != size) return;
    if (fault == SizeFault::kRunError) throw RunError("size " + std::to_string(s) + " failed\n", 1);
    if (fault == SizeFault::kNoMemory) throw std::bad_alloc();
  };
}

// The sizes of a batch are updated side by side: a failure in any one of
// them, the smallest or the largest, the first batch's or a later one's,
// comes out after the same lines as with one thread.
TEST(BatchPipeline, AFailedSizeUpdateWritesAndFailsAsOneThread) {
  const RandomStream s = streamOfBatches(5);
  StreamFolder folder(s, 2, 1, 3);
  const Params p = skarnel_input(folder.config());
  const int32_t sizes = p.config.expectedK;
  ASSERT_GE(sizes, 2);
  struct Row {
    SizeFault fault;
    int64_t batch;
    int32_t size;
  };
  const Row rows[] = {
      {SizeFault::kNone, 0, 0},     {SizeFault::kRunError, 1, 0},         {SizeFault::kRunError, 3, sizes - 1},
      {SizeFault::kNoMemory, 2, 0}, {SizeFault::kNoMemory, 4, sizes - 1}, {SizeFault::kRunError, s.batches, 1},
  };
  for (const Row& row : rows) {
    const std::string what = "fault " + std::to_string(static_cast<int>(row.fault)) + " in batch " +
                             std::to_string(row.batch) + ", size " + std::to_string(row.size);
    const Outcome one = runWith(p, s.batches, 1, Fault::kNone, 0, sizeFault(p, row.fault, row.batch, row.size));
    EXPECT_EQ(one.applied, row.fault == SizeFault::kNone ? s.batches : row.batch - 1) << what;
    EXPECT_EQ(one.failure.empty(), row.fault == SizeFault::kNone) << what;
    for (int32_t threads : {2, 3, 8}) {
      const Outcome many =
          runWith(p, s.batches, threads, Fault::kNone, 0, sizeFault(p, row.fault, row.batch, row.size));
      EXPECT_EQ(many.out, one.out) << what << ", " << threads << " threads";
      EXPECT_EQ(many.debug, one.debug) << what << ", " << threads << " threads";
      EXPECT_EQ(many.failure, one.failure) << what << ", " << threads << " threads";
      EXPECT_EQ(many.applied, one.applied) << what << ", " << threads << " threads";
    }
  }
}

// While the oldest batch is still being made, a worker that made a later one
// takes another, past the usual few ahead, up to one more per worker: with
// two threads (two workers, four batches ahead) batch 1's read waits until
// six reads have started. What is written is still that of one thread.
TEST(BatchPipeline, AnIdleWorkerTakesAnotherBatchWhileTheOldestIsMade) {
  const RandomStream s = streamOfBatches(6);
  StreamFolder folder(s, 2, 1, 3);
  const Params p = skarnel_input(folder.config());
  TransactionReader reader(p.config.dataFile, p.noOfItem, "cannot open\n", 1);
  std::vector<TransactionBlock> batches;
  for (int64_t b = 0; b < s.batches; ++b) batches.push_back(reader.read(p.R));
  constexpr int32_t kThreads = 2;
  const int32_t stretch = std::min(kThreads * kBatchesAheadPerThread, kMaxBatchesAhead) +
                          kExtraBatchesPerWorker * std::min(kThreads, kMaxBatchesAhead);
  std::mutex mutex;
  std::condition_variable started;
  int32_t reads = 0;
  int32_t readsBeforeTheOldest = 0;
  testing::CapturedLog captured;
  StreamRun run(streamSettingsOf(p), captured.log());
  const BatchSettings settings = batchSettingsOf(p);
  {
    BatchPipeline pipeline(run, settings, kThreads, captured.log());
    for (int64_t b = 0; b < s.batches; ++b)
      pipeline.submitRead([&, b] {
        std::unique_lock lock(mutex);
        ++reads;
        started.notify_all();
        if (b == 0) {  // a guard against a hang: never reached when it works
          started.wait_for(lock, std::chrono::seconds(30), [&] { return reads >= stretch; });
          readsBeforeTheOldest = reads;
        }
        return batches[static_cast<size_t>(b)];
      });
    pipeline.drain();
  }
  EXPECT_EQ(readsBeforeTheOldest, stretch);
  const Outcome one = runWith(p, s.batches, 1, Fault::kNone, 0);
  EXPECT_EQ(captured.out(), one.out);
  EXPECT_EQ(captured.debug(), one.debug);
}

// One thread means one: the window update, too, stays on the calling thread.
TEST(BatchPipeline, OneThreadUpdatesTheWindowOnTheCallingThread) {
  const RandomStream s = streamOfBatches(3);
  StreamFolder folder(s, 2, 1, 3);
  const Params p = skarnel_input(folder.config());
  const std::thread::id caller = std::this_thread::get_id();
  int32_t updates = 0;
  int32_t elsewhere = 0;
  runWith(p, s.batches, 1, Fault::kNone, 0, [&](int32_t, int32_t, Log&) {
    ++updates;
    if (std::this_thread::get_id() != caller) ++elsewhere;
  });
  EXPECT_EQ(updates, s.batches * p.config.expectedK);
  EXPECT_EQ(elsewhere, 0);
}

}  // namespace
}  // namespace skarnel
