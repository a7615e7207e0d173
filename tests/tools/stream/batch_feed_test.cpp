// The stream's batch feed: parsed ahead or in place, the same batches, end
// and fault in the same order as cutting the transactions by hand; an idle
// source is answered after the batches before it; a feed that goes while
// its thread waits does not hang.
#include "tools/stream/batch_feed.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/base/errors.h"
#include "support/files.h"

namespace skarnel::tools {
namespace {

using Transactions = std::vector<std::vector<int32_t>>;

// What a feed handed out, idle steps aside.
struct Fed {
  // Full batches only, each of exactly R transactions.
  std::vector<Transactions> batches;
  std::vector<int64_t> firsts;  // each batch's stream index
  // The transactions after the last full batch, handed over with the end step; stays empty when
  // the stream ends in a fault.
  Transactions unfinished;
  std::string fault;  // the fault's line; "" when the source ended
  ItemNames names;
  int64_t taken = 0;
};

Transactions transactionsOf(const TransactionBlock& block) {
  Transactions out;
  // Copies the items out, so the result does not depend on the block once the feed moves on.
  for (int32_t t = 0; t < block.size(); ++t) out.emplace_back(block[t].begin(), block[t].end());
  return out;
}

Fed feedAll(const std::string& path, StreamFormat format, int32_t R, bool ahead) {
  const StopSignals stop;
  ByteSource bytes(path, false, stop);
  TransactionSource source(bytes, format, 50);
  // The callback answers an idle source when the feed reads in place; when it reads ahead, idle
  // arrives as a step and is answered in the loop below.
  BatchFeed feed(source, bytes, R, ahead, [] {});
  Fed fed;
  for (;;) {
    FeedStep step = feed.next();
    if (step.kind == FeedStep::Kind::kIdle) {
      // The feed's thread waits for this answer after an idle step; without it the loop could wait
      // forever for the next batch.
      feed.answered();
      continue;
    }
    if (step.kind == FeedStep::Kind::kBatch) {
      EXPECT_EQ(step.batch.size(), R);
      fed.firsts.push_back(step.batch.first);
      fed.batches.push_back(transactionsOf(step.batch));
      continue;
    }
    // The end step carries what is left over, fewer than R transactions and possibly none.
    if (step.kind == FeedStep::Kind::kEnd) fed.unfinished = transactionsOf(step.batch);
    if (step.kind == FeedStep::Kind::kFault) {
      try {
        // The fault travels as an exception pointer, so it has to be rethrown here to reach its
        // message. Anything other than a RunError leaves feedAll and fails the test.
        std::rethrow_exception(step.fault);
      } catch (const RunError& e) {
        fed.fault = e.message();
      }
    }
    break;
  }
  // Null when there are no names to give, in which case the list stays empty. Copied while the
  // feed is still alive.
  if (feed.names() != nullptr) fed.names = *feed.names();
  fed.taken = feed.taken();
  return fed;
}

// The same cut by hand: whole batches of R, then what is left.
Fed cutByHand(const Transactions& all, int32_t R) {
  Fed fed;
  for (size_t t = 0; t < all.size(); ++t) {
    fed.unfinished.push_back(all[t]);
    if (fed.unfinished.size() == static_cast<size_t>(R)) {
      // With R = 3, the batch completed at t = 5 starts at 6 - 3 = 3.
      fed.firsts.push_back(static_cast<int64_t>(t + 1) - R);
      // Moves the full batch out and leaves an empty one to fill, so what remains after the loop
      // is the unfinished part.
      fed.batches.push_back(std::exchange(fed.unfinished, {}));
    }
  }
  fed.taken = static_cast<int64_t>(all.size());
  return fed;
}

void expectSame(const Fed& got, const Fed& want, const std::string& what) {
  EXPECT_EQ(got.batches, want.batches) << what;
  EXPECT_EQ(got.firsts, want.firsts) << what;
  EXPECT_EQ(got.unfinished, want.unfinished) << what;
  EXPECT_EQ(got.fault, want.fault) << what;
  EXPECT_EQ(got.names, want.names) << what;
  EXPECT_EQ(got.taken, want.taken) << what;
}

TEST(BatchFeed, AheadAndInPlaceCutRandomStreamsAsByHand) {
  // A fixed seed makes the rounds repeat from run to run, so the round number in a failure is
  // enough to find it again.
  std::mt19937 random(22);
  for (int round = 0; round < 60; ++round) {
    // Batches of 1 to 7 against streams of 0 to 39 transactions cover an empty stream, a stream
    // shorter than one batch and one that ends exactly on a batch.
    const int32_t R = 1 + static_cast<int32_t>(random() % 7);
    const int count = static_cast<int>(random() % 40);
    // About a third of the rounds get a bad transaction, at a random place; -1 means none. The
    // test for count > 0 keeps the remainder from dividing by zero.
    const int bad = random() % 3 == 0 && count > 0 ? static_cast<int>(random() % count) : -1;
    Transactions all;
    std::string text;
    for (int t = 0; t < count; ++t) {
      if (t == bad) {
        // Well formed, one item long, but its id is out of range, so only the range check can
        // refuse it. It is left out of `all`, and nothing follows it.
        text += "1 77\n";  // outside 0..49
        break;
      }
      std::vector<int32_t> items;
      // Going through the ids in rising order means none is repeated, which would be a fault of
      // its own.
      for (int32_t id = 0; id < 50; ++id)
        if (random() % 9 == 0) items.push_back(id);
      // A transaction of length 0 is refused by the source, so an empty draw gets one item.
      if (items.empty()) items.push_back(static_cast<int32_t>(random() % 50));
      text += std::to_string(items.size());
      for (const int32_t id : items) {
        text += ' ';
        text += std::to_string(id);
      }
      text += "\n";
      all.push_back(items);
    }
    const e2e::TempDir dir;
    dir.write("data.txt", text);
    const std::string path = (dir.path() / "data.txt").string();
    Fed want = cutByHand(all, R);
    // Batches completed before the fault are still expected; the transactions after them are
    // dropped, though still counted. With R = 3 and bad = 7, two batches come out, transaction 6
    // is lost and taken is 7.
    if (bad >= 0) {
      want.unfinished.clear();
      want.fault = path + ": transaction " + std::to_string(bad) + ": item 77 outside 0..49\n";
    }
    // Both ways of reading are held to the same result, so neither can differ from the other
    // unnoticed.
    for (const bool ahead : {false, true})
      expectSame(feedAll(path, StreamFormat::kOwn, R, ahead), want,
                 "round " + std::to_string(round) + (ahead ? ", ahead" : ", in place"));
  }
}

TEST(BatchFeed, HandsOutTheNamesOfTheWordFormatsWithTheirBatches) {
  const e2e::TempDir dir;
  dir.write("words.txt", "a b\nc\nb d\ne\nf a\n");
  const std::string path = (dir.path() / "words.txt").string();
  // Words get ids in order of first appearance, a = 0 to f = 5, so the last line "f a" is {5, 0}:
  // the order on the line is kept, not sorted.
  Fed want = cutByHand({{0, 1}, {2}, {1, 3}, {4}, {5, 0}}, 2);
  want.names = {"a", "b", "c", "d", "e", "f"};
  for (const bool ahead : {false, true})
    expectSame(feedAll(path, StreamFormat::kFimi, 2, ahead), want, ahead ? "ahead" : "in place");
}

// A pipe whose writing end the test holds, read through its /dev/fd name.
class HeldPipe {
 public:
  HeldPipe() {
    if (::pipe(ends_) != 0) throw std::runtime_error("cannot create a pipe");
  }
  ~HeldPipe() {
    ::close(ends_[0]);
    // Also right after an earlier closeWriter, which leaves -1 behind, so the descriptor is not
    // closed twice.
    closeWriter();
  }
  HeldPipe(const HeldPipe&) = delete;
  HeldPipe& operator=(const HeldPipe&) = delete;
  // Names the descriptor by number, so the path works only while this object lives; the tests
  // declare the pipe before the source that opens it.
  std::string path() const { return "/dev/fd/" + std::to_string(ends_[0]); }
  void write(const std::string& text) const {
    // The texts are short enough to fit in the pipe's buffer, so a write with no reader yet does
    // not block.
    ASSERT_EQ(::write(ends_[1], text.data(), text.size()), ssize_t(text.size()));
  }
  void closeWriter() {
    if (ends_[1] >= 0) ::close(ends_[1]);
    ends_[1] = -1;
  }

 private:
  int ends_[2] = {-1, -1};
};

TEST(BatchFeed, AnIdleSourceComesAfterTheBatchesBeforeItAndWaitsForItsAnswer) {
  HeldPipe pipe;
  const StopSignals stop;
  ByteSource bytes(pipe.path(), false, stop);
  TransactionSource source(bytes, StreamFormat::kOwn, 50);
  pipe.write("1 1\n1 2\n1 3\n1 4\n1 5\n");  // two batches and one transaction, before the thread reads
  BatchFeed feed(source, bytes, 2, true, [] {});
  // Both full batches must come before any idle step, even though the source may have run dry long
  // before they are taken.
  EXPECT_EQ(feed.next().kind, FeedStep::Kind::kBatch);
  EXPECT_EQ(feed.next().kind, FeedStep::Kind::kBatch);
  FeedStep step = feed.next();
  while (step.kind != FeedStep::Kind::kIdle) step = feed.next();  // the source may be idle between lines too
  // More input and the end are in place before the answer, so the thread finds them as soon as it
  // goes on.
  pipe.write("1 6\n1 7\n");
  pipe.closeWriter();
  feed.answered();
  step = feed.next();
  while (step.kind == FeedStep::Kind::kIdle) {
    feed.answered();
    step = feed.next();
  }
  ASSERT_EQ(step.kind, FeedStep::Kind::kBatch);
  // {5} was read before the idle step and {6} after it: the half-filled batch must survive the
  // wait.
  EXPECT_EQ(transactionsOf(step.batch), (Transactions{{5}, {6}}));
  // The two batches of 2 before it took transactions 0 to 3.
  EXPECT_EQ(step.batch.first, 4);
  step = feed.next();
  ASSERT_EQ(step.kind, FeedStep::Kind::kEnd);
  // Closing the writer ends the stream, so the one transaction left over comes with the end step.
  EXPECT_EQ(transactionsOf(step.batch), (Transactions{{7}}));
  EXPECT_EQ(feed.taken(), 7);
}

TEST(BatchFeed, GoesWhileItsThreadWaitsForAnAnswerOrForRoom) {
  for (const bool full : {false, true}) {
    HeldPipe pipe;
    const StopSignals stop;
    ByteSource bytes(pipe.path(), false, stop);
    TransactionSource source(bytes, StreamFormat::kOwn, 50);
    {
      // The writer stays open in both cases, so the end of the input cannot be what releases the
      // thread. Five batches of one leave it with more to hand over; a single one leaves it at an
      // empty pipe.
      pipe.write(full ? "1 1\n1 2\n1 3\n1 4\n1 5\n" : "1 1\n");
      // The inner block ends the feed while the source and the bytes its thread uses still exist.
      BatchFeed feed(source, bytes, 1, true, [] {});
      EXPECT_EQ(feed.next().kind, FeedStep::Kind::kBatch);
    }  // waiting for room (full) or for the idle step's answer: it ends here
    // Getting here is the whole check: a feed that failed to stop its thread would hang at the end
    // of the block.
    SUCCEED();
  }
}

TEST(BatchFeed, InPlaceAFailedIdleAnswerIsThrownAsItStands) {
  HeldPipe pipe;
  const StopSignals stop;
  ByteSource bytes(pipe.path(), false, stop);
  TransactionSource source(bytes, StreamFormat::kOwn, 50);
  BatchFeed feed(source, bytes, 2, false, [] { throw std::logic_error("the answer failed"); });
  // One transaction does not fill a batch of 2 and the writer stays open, so the feed finds the
  // source idle and calls the callback. Its exception must leave next() with its own type, not
  // turned into a fault step.
  pipe.write("1 1\n");
  EXPECT_THROW(feed.next(), std::logic_error);
}

}  // namespace
}  // namespace skarnel::tools
