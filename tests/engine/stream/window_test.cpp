#include "engine/stream/window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <map>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "engine/base/worker_pool.h"
#include "support/batch_fixture.h"
#include "support/captured_log.h"
#include "support/test_util.h"

namespace skarnel {
namespace {

using testing::CapturedLog;
using testing::makeBatchTree;
using testing::makeBlock;
using testing::Transactions;

using Items = std::vector<int32_t>;

ItemsetEntry entry(const Items& items, int32_t count) {
  ItemsetEntry e;
  e.size = entrySize(static_cast<int64_t>(items.size()));
  e.items = items;
  e.count = count;
  return e;
}

// Stores the itemset at the end of its bucket with the given count and mark.
void store(ItemsetPool& pool, const Items& items, int32_t count, int16_t mark) {
  ItemsetEntry e = entry(items, count);
  e.mark = mark;
  pool.buckets[bucketOf(items)].push_back(e);
}

// "ids:count/mark" for every entry of the bucket, in order.
std::string bucketText(const EntryArray& bucket) {
  std::string text;
  for (const ItemsetEntry& e : bucket) {
    if (!text.empty()) text += ", ";
    for (size_t k = 0; k < e.items.size(); ++k) {
      if (k > 0) text.push_back(' ');
      text += std::to_string(e.items[k]);
    }
    text += ':' + std::to_string(e.count) + '/' + std::to_string(e.mark);
  }
  return text;
}

std::string bucketText(const ItemsetPool& pool, int32_t bucket) { return bucketText(pool.buckets[bucket]); }

// The itemsets of one bucket of the store as entries, in order.
EntryArray entriesOf(const StoreBucket& bucket, int32_t size) {
  EntryArray out;
  std::vector<int32_t> room;
  for (size_t k = 0; k < bucket.size(); ++k) {
    addEntry(out, bucket.ids(k, room), size, bucket.count(k));
    out.back().mark = bucket.mark(k);
  }
  return out;
}

std::string bucketText(const StorePool& pool, int32_t bucket) {
  return bucketText(entriesOf(pool.bucket(bucket), pool.size()));
}

TEST(WindowTest, AddToSetFMergesStoredAndAppendsNew) {
  ItemsetPool start;
  store(start, {1, 6}, 5, 0);
  store(start, {2, 8}, 4, 0);
  StorePool setF(start, 2);
  const EntryArray candidates{entry({3, 4}, 2), entry({1, 6}, 3), entry({2, 9}, 0), entry({2, 8}, 0)};
  addToSetF(setF, candidates);
  // {1, 6} and {3, 4} share bucket 7 and do not match each other.
  EXPECT_EQ(bucketText(setF, 7), "1 6:8/1, 3 4:2/1");
  EXPECT_EQ(bucketText(setF, 10), "2 8:4/1");
  EXPECT_EQ(bucketText(setF, 11), "2 9:0/1");
  EXPECT_EQ(setF.totalEntries(), 4);

  addToSetF(setF, EntryArray{entry({3, 4}, 5)});
  EXPECT_EQ(bucketText(setF, 7), "1 6:8/1, 3 4:7/1");
}

// The example batch: {0,1,2}, {1,2}, {2,3}, {0,1}.
const Transactions kExample = {{0, 1, 2}, {1, 2}, {2, 3}, {0, 1}};

TEST(WindowTest, MarkZeroSpreadOverHelpersClearsEveryBucket) {
  WorkerPool helpers(3);
  ItemsetPool pool;
  ItemsetPool expected;
  for (int32_t a = 0; a < 300; ++a) {
    for (int32_t b = a + 1; b < 300; b += 7) {
      store(pool, {a, b}, a + b, static_cast<int16_t>((a + b) % 2));
      store(expected, {a, b}, a + b, 0);
    }
  }
  StorePool compact(pool, 2);
  markZero(compact, &helpers);
  const ItemsetPool marked = compact.entries();
  for (int32_t b = 0; b < noOfSlot; ++b) ASSERT_EQ(bucketText(marked, b), bucketText(expected, b)) << "bucket " << b;
}

TEST(WindowTest, FindCountWithZeroMarkCountsOnlyUnmarked) {
  const BatchTree bt = makeBatchTree(makeBlock(4, kExample), 4);
  ItemsetPool start;
  store(start, {1, 2}, 1, 0);  // bucket 3, twice in the batch
  store(start, {0, 3}, 4, 0);  // bucket 3, absent from the batch
  store(start, {0, 1}, 10, 0);
  store(start, {2, 3}, 0, 1);  // a candidate of the batch: not counted again
  StorePool setF(start, 2);
  ItemsetPool batchPool;
  store(batchPool, {2, 3}, 1, 1);
  findCountWithZeroMark(setF, bt, batchPool);
  EXPECT_EQ(bucketText(setF, 3), "1 2:3/0, 0 3:4/0");
  EXPECT_EQ(bucketText(setF, 1), "0 1:12/0");
  EXPECT_EQ(bucketText(setF, 5), "2 3:0/1");
  EXPECT_EQ(bucketText(batchPool, 1), "0 1:2/1");
  EXPECT_EQ(bucketText(batchPool, 3), "1 2:2/1");
  EXPECT_EQ(bucketText(batchPool, 5), "2 3:1/1");
  EXPECT_EQ(totalEntries(batchPool), 3);
}

TEST(WindowTest, FindCountWithZeroMarkSingleItems) {
  const BatchTree bt = makeBatchTree(makeBlock(5, kExample), 5);
  ItemsetPool start;
  store(start, {3}, 7, 0);
  store(start, {0}, 1, 0);
  store(start, {4}, 2, 0);  // never in the batch
  StorePool setF(start, 1);
  ItemsetPool batchPool;
  findCountWithZeroMark(setF, bt, batchPool);
  EXPECT_EQ(bucketText(setF, 3), "3:8/0");
  EXPECT_EQ(bucketText(setF, 0), "0:3/0");
  EXPECT_EQ(bucketText(setF, 4), "4:2/0");
  EXPECT_EQ(bucketText(batchPool, 3), "3:1/1");
  EXPECT_EQ(bucketText(batchPool, 0), "0:2/1");
  EXPECT_EQ(totalEntries(batchPool), 2);
}

TEST(WindowTest, FindCountWithZeroMarkWithNothingUnmarked) {
  const BatchTree bt = makeBatchTree(makeBlock(4, kExample), 4);
  ItemsetPool start;
  store(start, {0, 1}, 10, 1);
  store(start, {1, 2}, 3, 1);
  StorePool setF(start, 2);
  ItemsetPool batchPool;
  findCountWithZeroMark(setF, bt, batchPool);
  EXPECT_EQ(bucketText(setF, 1), "0 1:10/1");
  EXPECT_EQ(bucketText(setF, 3), "1 2:3/1");
  EXPECT_EQ(totalEntries(batchPool), 0);
}

TEST(WindowTest, RemoveFromSetFSubtractsRemovesAndReportsMissing) {
  ItemsetPool start;
  store(start, {1, 6}, 5, 0);
  store(start, {3, 4}, 2, 0);
  store(start, {2, 5}, 9, 0);
  store(start, {2, 9}, 0, 0);
  StorePool setF(start, 2);
  ItemsetPool expiring;
  store(expiring, {3, 4}, 2, 1);  // equal to the stored count: removed
  store(expiring, {2, 5}, 4, 1);  // partly: stays, mark 1
  store(expiring, {2, 9}, 0, 1);  // 0 matched by 0: removed
  store(expiring, {4, 9}, 3, 1);  // pruned meanwhile: diagnostic
  const std::string expiringBefore = bucketText(expiring, 7) + bucketText(expiring, 11) + bucketText(expiring, 13);
  CapturedLog log;
  removeFromSetF(setF, expiring, log.log());
  EXPECT_EQ(bucketText(setF, 7), "1 6:5/0, 2 5:5/1");
  EXPECT_EQ(bucketText(setF, 11), "");
  EXPECT_EQ(bucketText(setF, 13), "");
  EXPECT_EQ(setF.totalEntries(), 2);
  EXPECT_EQ(log.out(), "~~~~~ have error(Size 2)!\n");
  EXPECT_EQ(log.debug(), "~~~~~ have error(Size 2)!      4 9 \n");
  EXPECT_EQ(bucketText(expiring, 7) + bucketText(expiring, 11) + bucketText(expiring, 13), expiringBefore);
}

TEST(WindowTest, RemoveFromSetFEmptiesABucketOfOne) {
  ItemsetPool start;
  store(start, {7}, 3, 0);
  StorePool setF(start, 1);
  ItemsetPool expiring;
  store(expiring, {7}, 3, 1);
  CapturedLog log;
  removeFromSetF(setF, expiring, log.log());
  EXPECT_TRUE(setF.bucket(7).empty());
  EXPECT_EQ(log.out(), "");
  EXPECT_EQ(log.debug(), "");
}

// The three routines over a sliding window of random batches, against a plain
// model: a map of stored counts, each batch's record of what it added, and
// brute-force batch counts.
using Model = std::map<Items, int32_t>;

Model contents(const ItemsetPool& pool) {
  Model m;
  for (const EntryArray& bucket : pool.buckets)
    for (const ItemsetEntry& e : bucket) m[e.items] += e.count;
  return m;
}

std::vector<Items> allItemsets(int32_t numItem, int32_t size) {
  std::vector<Items> out;
  Items current;
  auto extend = [&](auto& self, int32_t from) -> void {
    if (static_cast<int32_t>(current.size()) == size) {
      out.push_back(current);
      return;
    }
    for (int32_t i = from; i < numItem; ++i) {
      current.push_back(i);
      self(self, i + 1);
      current.pop_back();
    }
  };
  extend(extend, 0);
  return out;
}

// Counting the store in parts of a few entries, on one thread or spread over
// helpers, leaves the same store and batch pool as in one part, and both
// hold the brute-force counts.
TEST(WindowTest, FindCountWithZeroMarkInPartsMatchesOnePart) {
  constexpr int32_t kItems = 12;
  WorkerPool helpers(3);
  std::mt19937 rng(11);
  std::uniform_int_distribution<int32_t> length(1, 6), item(0, kItems - 2);  // the last item never occurs
  std::bernoulli_distribution marked(0.2), storedOne(0.5);
  Transactions batch;
  for (int32_t t = 0; t < 40; ++t) {
    Items tr;
    for (int32_t want = length(rng); static_cast<int32_t>(tr.size()) < want;) {
      const int32_t i = item(rng);
      if (std::find(tr.begin(), tr.end(), i) == tr.end()) tr.push_back(i);
    }
    batch.push_back(tr);
  }
  const BatchTree bt = makeBatchTree(makeBlock(kItems, batch), kItems);
  const auto render = [](const ItemsetPool& pool) {
    std::string text;
    for (int32_t b = 0; b < noOfSlot; ++b)
      if (!pool.buckets[b].empty()) text += std::to_string(b) + ": " + bucketText(pool, b) + "\n";
    return text;
  };
  for (int32_t size = 1; size <= 3; ++size) {
    ItemsetPool start;
    std::map<Items, int32_t> before;
    for (const Items& is : allItemsets(kItems, size)) {
      if (!storedOne(rng)) continue;
      const int16_t mark = marked(rng) ? 1 : 0;
      store(start, is, 3, mark);
      if (mark == 0) before[is] = 3;
    }
    std::string whole;
    for (size_t atATime : {kListedAtATime, size_t{1}, size_t{2}, size_t{7}, size_t{0}})
      for (WorkerPool* spread : {static_cast<WorkerPool*>(nullptr), &helpers}) {
        SCOPED_TRACE(::testing::Message() << "size " << size << ", parts of " << atATime << (spread ? ", spread" : ""));
        StorePool compact(start, size);
        ItemsetPool batchPool;
        findCountWithZeroMark(compact, bt, batchPool, spread, atATime);
        const ItemsetPool setF = compact.entries();
        for (const EntryArray& bucket : setF.buckets) {
          for (const ItemsetEntry& e : bucket) {
            const Items is(e.items.begin(), e.items.end());
            if (before.count(is) != 0) {
              EXPECT_EQ(e.count, 3 + testing::bruteForceCount(batch, is));
            }
          }
        }
        const std::string text = render(setF) + "pool\n" + render(batchPool);
        if (whole.empty())
          whole = text;
        else
          EXPECT_EQ(text, whole);
      }
  }
}

TEST(WindowTest, SlidingWindowMatchesModel) {
  constexpr int32_t kItems = 10, kSizes = 3, kWindow = 3, kBatches = 9, kR = 30;
  std::mt19937 rng(7);
  std::uniform_int_distribution<int32_t> length(1, 5), item(0, kItems - 1);
  std::bernoulli_distribution pick(0.3);
  std::vector<std::vector<Items>> universe;
  for (int32_t s = 1; s <= kSizes; ++s) universe.push_back(allItemsets(kItems, s));

  StoreSet setF;
  for (int32_t size = 1; size <= kSizes; ++size) setF.emplace_back(size);
  std::deque<PoolSet> ring;
  std::vector<Model> stored(kSizes);
  std::deque<std::vector<Model>> records;
  CapturedLog log;
  int32_t diagnostics = 0;

  for (int32_t b = 0; b < kBatches; ++b) {
    Transactions batch;
    for (int32_t t = 0; t < kR; ++t) {
      Items tr;
      for (int32_t want = length(rng); static_cast<int32_t>(tr.size()) < want;) {
        const int32_t i = item(rng);
        if (std::find(tr.begin(), tr.end(), i) == tr.end()) tr.push_back(i);
      }
      batch.push_back(tr);
    }
    std::vector<EntryArray> candidates(kSizes);
    for (int32_t s = 0; s < kSizes; ++s) {
      for (const Items& is : universe[s]) {
        const int32_t c = testing::bruteForceCount(batch, is);
        if ((c > 0 || s == 0) && pick(rng)) candidates[s].push_back(entry(is, c));
      }
      std::shuffle(candidates[s].begin(), candidates[s].end(), rng);
    }
    PoolSet pool = createNewPool(candidates);
    const BatchTree bt = makeBatchTree(makeBlock(kItems, batch), kItems);
    std::vector<Model> record(kSizes);
    for (int32_t s = 0; s < kSizes; ++s) {
      const int32_t size = s + 1;
      markZero(setF[s]);
      addToSetF(setF[s], candidates[s]);
      findCountWithZeroMark(setF[s], bt, pool[s]);
      if (b >= kWindow) removeFromSetF(setF[s], ring.back()[s], log.log());

      Model covered;
      for (const ItemsetEntry& c : candidates[s]) {
        stored[s][c.items] += c.count;
        record[s][c.items] = c.count;
        covered[c.items] = 1;
      }
      for (auto& [is, count] : stored[s]) {
        if (covered.count(is)) continue;
        const int32_t c = testing::bruteForceCount(batch, is);
        count += c;
        if (c != 0) record[s][is] = c;
      }
      if (b >= kWindow) {
        for (const auto& [is, c] : records.back()[s]) {
          auto it = stored[s].find(is);
          if (it == stored[s].end()) {
            ++diagnostics;
            continue;
          }
          it->second -= c;
          if (it->second < 1) stored[s].erase(it);
        }
      }
      SCOPED_TRACE(::testing::Message() << "batch " << b << " size " << size);
      ASSERT_EQ(contents(setF[s].entries()), stored[s]);
      ASSERT_EQ(contents(pool[s]), record[s]);
    }
    ring.push_front(std::move(pool));
    records.push_front(record);
    if (b >= kWindow) {
      ring.pop_back();
      records.pop_back();
    }
  }
  const std::string out = log.out();
  int32_t lines = 0;
  for (char ch : out) lines += ch == '\n' ? 1 : 0;
  EXPECT_EQ(lines, diagnostics);
}

// The merge and the expiry as plain bucket scans, one itemset at a time: the
// oracle of the indexed lookups.
void literalAddToSetF(ItemsetPool& setF, const EntryArray& candidates, int32_t size) {
  for (const ItemsetEntry& c : candidates) {
    EntryArray& bucket = setF.buckets[bucketOf(c.items)];
    auto it = std::find_if(bucket.begin(), bucket.end(),
                           [&](const ItemsetEntry& e) { return e.size == size && sameItems(e, c.items); });
    if (it == bucket.end()) {
      addEntry(bucket, c.items, size, c.count);
    } else {
      it->count += c.count;
      it->mark = 1;
    }
  }
}

void literalRemoveFromSetF(ItemsetPool& setF, const ItemsetPool& expiring, int32_t size, Log& log) {
  for (int32_t i = 0; i < noOfSlot; ++i) {
    EntryArray& bucket = setF.buckets[i];
    for (const ItemsetEntry& x : expiring.buckets[i]) {
      auto it = std::find_if(bucket.begin(), bucket.end(),
                             [&](const ItemsetEntry& e) { return e.size == size && sameItems(e, x.items); });
      if (it == bucket.end()) {
        log.out("~~~~~ have error(Size %d)!\n", size);
        log.debug("~~~~~ have error(Size %d)!      ", size);
        for (int32_t id : x.items) log.debug("%d ", id);
        log.debug("\n");
        continue;
      }
      it->count -= x.count;
      it->mark = 1;
      if (it->count < 1) removeEntry(bucket, x.items, size);
    }
  }
}

// Every bucket's entries with their counts and marks, in order.
std::vector<std::string> bucketTexts(const ItemsetPool& pool) {
  std::vector<std::string> texts;
  for (int32_t b = 0; b < noOfSlot; ++b)
    if (!pool.buckets[b].empty()) texts.push_back(std::to_string(b) + ": " + bucketText(pool, b));
  return texts;
}

TEST(WindowTest, IndexedMergeAndExpiryKeepTheScanOrder) {
  // Ids below 12 in pairs: sums collide in few buckets, which hold many
  // entries. Ids below 120: thousands of look-ups, beyond what the index
  // hashes and fetches ahead at a time. Ids below 400: sums over several
  // ranges of buckets when they are spread.
  struct Case {
    int32_t ids;
    int rounds;
  };
  // The merge and the expiry from the batch pool are also spread over helpers
  // (ranges of buckets side by side): the same pool and the same log.
  WorkerPool helpers(3);
  for (const Case& c : {Case{12, 200}, Case{120, 4}, Case{400, 1}}) {
    SCOPED_TRACE(c.ids);
    std::mt19937 rng(99);
    const std::vector<Items> universe = allItemsets(c.ids, 2);
    for (int round = 0; round < c.rounds; ++round) {
      std::uniform_int_distribution<int32_t> count(0, 4);
      std::bernoulli_distribution pick(0.4);
      ItemsetPool literal;
      for (const Items& is : universe)
        if (pick(rng)) store(literal, is, count(rng), 0);
      StorePool fast(literal, 2);
      StorePool pooled(literal, 2);
      StorePool spread(literal, 2);

      EntryArray candidates;
      for (const Items& is : universe)
        if (pick(rng)) candidates.push_back(entry(is, count(rng)));
      // A few itemsets come twice: the second meets what the first stored.
      std::bernoulli_distribution twice(0.1);
      for (size_t k = 0, n = candidates.size(); k < n; ++k)
        if (twice(rng)) candidates.push_back(entry(candidates[k].items, count(rng)));
      std::shuffle(candidates.begin(), candidates.end(), rng);
      addToSetF(fast, candidates);
      literalAddToSetF(literal, candidates, 2);
      ASSERT_EQ(bucketTexts(fast.entries()), bucketTexts(literal)) << "merge, round " << round;
      addToSetF(pooled, poolFrom(EntryArray(candidates), 2));  // the candidates read through their batch pool
      ASSERT_EQ(bucketTexts(pooled.entries()), bucketTexts(literal)) << "merge from the batch pool, round " << round;
      addToSetF(spread, poolFrom(EntryArray(candidates), 2), &helpers);
      ASSERT_EQ(bucketTexts(spread.entries()), bucketTexts(literal)) << "merge spread over helpers, round " << round;

      ItemsetPool expiring;
      for (const Items& is : universe)
        if (pick(rng)) store(expiring, is, count(rng), 1);
      CapturedLog fastLog, literalLog;
      removeFromSetF(fast, expiring, fastLog.log());
      literalRemoveFromSetF(literal, expiring, 2, literalLog.log());
      ASSERT_EQ(bucketTexts(fast.entries()), bucketTexts(literal)) << "expiry, round " << round;
      ASSERT_EQ(fastLog.out(), literalLog.out()) << "round " << round;
      ASSERT_EQ(fastLog.debug(), literalLog.debug()) << "round " << round;
      CapturedLog spreadLog;
      removeFromSetF(spread, FlatPool(expiring, 2), spreadLog.log(), &helpers);
      ASSERT_EQ(bucketTexts(spread.entries()), bucketTexts(literal)) << "expiry spread over helpers, round " << round;
      ASSERT_EQ(spreadLog.out(), literalLog.out()) << "round " << round;
      ASSERT_EQ(spreadLog.debug(), literalLog.debug()) << "round " << round;
    }
  }
}

// A store meeting a batch of itemsets it mostly holds (many declared items
// of count 0 arrive in every batch): a bucket grows only by the itemsets it
// did not hold, so one whose candidates are all stored keeps its capacity,
// on one thread and spread, with the same entries as the plain scans.
TEST(WindowTest, MergeFromTheBatchPoolGrowsBucketsOnlyByNewItemsets) {
  WorkerPool helpers(3);
  const std::vector<Items> universe = allItemsets(160, 2);
  std::mt19937 rng(5);
  for (const double newShare : {0.0, 0.01, 0.3}) {
    SCOPED_TRACE(newShare);
    std::bernoulli_distribution held(0.5);
    std::bernoulli_distribution isNew(newShare);
    std::uniform_int_distribution<int32_t> count(0, 3);
    ItemsetPool literal;
    EntryArray candidates;
    for (const Items& is : universe) {
      if (held(rng)) {
        store(literal, is, count(rng), 0);
        candidates.push_back(entry(is, count(rng)));
      } else if (isNew(rng)) {
        candidates.push_back(entry(is, count(rng)));
      }
    }
    std::shuffle(candidates.begin(), candidates.end(), rng);
    for (WorkerPool* spread : {static_cast<WorkerPool*>(nullptr), &helpers}) {
      StorePool pool(literal, 2);  // each bucket's capacity is its length
      std::vector<size_t> before(static_cast<size_t>(noOfSlot));
      for (int32_t b = 0; b < noOfSlot; ++b) before[static_cast<size_t>(b)] = pool.bucket(b).capacity();
      addToSetF(pool, poolFrom(EntryArray(candidates), 2), spread);
      ItemsetPool expected = literal;
      literalAddToSetF(expected, candidates, 2);
      ASSERT_EQ(bucketTexts(pool.entries()), bucketTexts(expected));
      for (int32_t b = 0; b < noOfSlot; ++b)
        ASSERT_LE(pool.bucket(b).capacity(), std::max(before[static_cast<size_t>(b)], pool.bucket(b).size()))
            << "bucket " << b;
    }
  }
}

// A size-1 batch pool whose zeros are unlisted (millions of declared items
// that a batch lacks) merges and expires as the same pool listed: the
// listed candidates before the zeros, the zeros in their order, the entries
// appended after, against stores that hold some of them with counts of
// -1..2 (the expiry reports each one missing, in its place), on one thread
// and spread. Ids past 16 bits widen the buckets the zeros arrive in.
TEST(WindowTest, UnlistedZerosMergeAndExpireAsListed) {
  WorkerPool helpers(3);
  for (const int32_t n : {30011, 200003}) {
    SCOPED_TRACE(n);
    std::mt19937 rng(static_cast<uint32_t>(n));
    std::vector<int32_t> all(static_cast<size_t>(n));
    std::iota(all.begin(), all.end(), 0);
    std::shuffle(all.begin(), all.end(), rng);
    const std::vector<int32_t> listedIds(all.begin(), all.begin() + 200);
    const std::vector<int32_t> appendedIds(all.begin() + 200, all.begin() + 300);
    const std::vector<int32_t> order(all.begin() + 300, all.end());  // the zeros, in their order
    std::vector<int32_t> occurring(all.begin(), all.begin() + 300);
    std::sort(occurring.begin(), occurring.end());

    std::uniform_int_distribution<int32_t> positive(1, 5);
    EntryArray listed;
    ItemsetPool appended;
    ItemsetPool asListed;  // the same pool, every entry listed
    for (const int32_t id : listedIds) listed.push_back(entry({id}, positive(rng)));
    for (const ItemsetEntry& e : listed) asListed.buckets[bucketOf(e.items)].push_back(e);
    for (const int32_t id : order) store(asListed, {id}, 0, 0);
    for (const int32_t id : appendedIds) {
      const int32_t count = positive(rng);
      store(appended, {id}, count, 1);
      store(asListed, {id}, count, 0);
    }
    FlatPool pool(poolFrom(EntryArray(listed), 1),
                  UnlistedZeros(n, occurring, [&](const std::function<void(int32_t)>& fn) {
                    for (const int32_t id : order) fn(id);
                  }));
    ASSERT_EQ(pool.entries(), n - 100);
    pool.appendAtBucketEnds(appended);
    const FlatPool expected(asListed, 1);
    ASSERT_EQ(pool.entries(), n);
    ASSERT_EQ(testing::flatText(pool), testing::flatText(expected));

    ItemsetPool held;
    std::bernoulli_distribution pick(0.5);
    std::uniform_int_distribution<int32_t> count(-1, 2);
    for (const int32_t id : all)
      if (pick(rng)) store(held, {id}, count(rng), 0);
    StorePool merged(held, 1);
    addToSetF(merged, expected);
    for (WorkerPool* spread : {static_cast<WorkerPool*>(nullptr), &helpers}) {
      StorePool store(held, 1);
      addToSetF(store, pool, spread);
      ASSERT_EQ(bucketTexts(store.entries()), bucketTexts(merged.entries())) << "merge, spread " << (spread != nullptr);
    }
    for (const StorePool& before : {StorePool(held, 1), merged}) {
      StorePool listedStore = before;
      CapturedLog listedLog;
      removeFromSetF(listedStore, expected, listedLog.log());
      for (WorkerPool* spread : {static_cast<WorkerPool*>(nullptr), &helpers}) {
        StorePool store = before;
        CapturedLog log;
        removeFromSetF(store, pool, log.log(), spread);
        ASSERT_EQ(bucketTexts(store.entries()), bucketTexts(listedStore.entries()))
            << "expiry, spread " << (spread != nullptr);
        ASSERT_EQ(log.out(), listedLog.out());
        ASSERT_EQ(log.debug(), listedLog.debug());
      }
    }
  }
}

}  // namespace
}  // namespace skarnel
