// The batch loop on several threads: what it writes, and where it fails, is
// that of one thread doing each batch in turn.
#include "engine/batch_pipeline.h"

#include <gtest/gtest.h>

#include <new>
#include <random>
#include <string>

#include "engine/config.h"
#include "engine/errors.h"
#include "engine/stream_run.h"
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

Outcome runWith(const Params& p, int64_t batches, int32_t threads, Fault fault, int64_t faultAt) {
  testing::CapturedLog captured;
  StreamRun run(p, captured.log());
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
    runBatches(run, p, batches, threads, next, captured.log(), [&](int64_t b) { o.applied = b; });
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

}  // namespace
}  // namespace skarnel
