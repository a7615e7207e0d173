// Batches read ahead on a thread of their own come out as read in place: in
// order, a failed read in its turn, nothing read after it.
#include "engine/stream/batch_reader.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>

#include "engine/base/errors.h"

namespace skarnel {
namespace {

struct Reads {
  std::function<TransactionBlock()> read;
  std::atomic<int64_t> calls{0};
};

// Batch b holds the one transaction {b}; the read of batch `failAt` fails.
void readsFailingAt(Reads& r, int64_t failAt) {
  r.read = [&r, failAt] {
    const int64_t b = ++r.calls;
    if (b == failAt) throw RunError("read " + std::to_string(b) + " failed\n", 1);
    TransactionBlock block;
    block.first = b - 1;
    block.items = {static_cast<int32_t>(b)};
    block.offsets = {0, 1};
    return block;
  };
}

TEST(BatchReader, AheadGivesTheBatchesAndTheFailureInTurn) {
  for (int64_t failAt : {0, 1, 3, 6}) {
    for (bool ahead : {false, true}) {
      const std::string what = "fail at " + std::to_string(failAt) + (ahead ? ", ahead" : ", in place");
      Reads r;
      readsFailingAt(r, failAt);
      BatchReader reader(r.read, 6, ahead);
      std::string seen;
      for (int64_t b = 1; b <= 6; ++b) {
        try {
          seen += std::to_string(reader.next().items.at(0));
        } catch (const RunError& e) {
          seen += "[" + e.message() + "]";
          break;
        }
      }
      reader.finish();
      const std::string want = failAt == 0 ? "123456"
                                           : std::string("123456").substr(0, static_cast<size_t>(failAt - 1)) +
                                                 "[read " + std::to_string(failAt) + " failed\n]";
      EXPECT_EQ(seen, want) << what;
      EXPECT_EQ(r.calls.load(), failAt == 0 ? 6 : failAt) << what;
    }
  }
}

// A run that ends early (a failed batch) leaves the reader waiting for room:
// destroying it stops the thread.
TEST(BatchReader, StopsWhenDestroyedEarly) {
  Reads r;
  readsFailingAt(r, 0);
  {
    BatchReader reader(r.read, 1000, true);
    EXPECT_EQ(reader.next().items.at(0), 1);
  }
  EXPECT_LT(r.calls.load(), 1000);
}

}  // namespace
}  // namespace skarnel
