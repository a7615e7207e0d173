/*
 * Tests how entries are picked from a bucketed itemset pool by descending count: the Kth count,
 * the output list with its ties and cap, and the order of ids inside entries. LiteralScans serves
 * as a slow model: its constructor sorts the buckets, scan finds the best head, take moves past
 * it, and the two literal functions drive that pair in a loop. Small pools with hand-derived
 * answers cover ties, shortage and non-positive counts. Random pools then compare find_KthFrequent
 * and find_output with the model.
 */
#include "engine/stream/selection.h"

#include <gtest/gtest.h>

#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "engine/sorting.h"
#include "support/test_util.h"

namespace skarnel {
namespace {

using Ints = std::vector<int32_t>;
using testing::itemsOf;

// ---- The selections as bucket-by-bucket scans: every bucket's counts sorted
// by quicksort_i, then each step walks all noOfSlot buckets and takes the
// first head count strictly greater than the best so far (from 0). The merge
// in selection.cpp is checked against these.

class LiteralScans {
 public:
  // The pool is held by reference and take returns entries inside it, so the pool must outlive
  // this object and stay unmodified.
  explicit LiteralScans(const ItemsetPool& pool) : pool_(pool), heads_(noOfSlot, 0) {
    index_.resize(noOfSlot);
    counts_.resize(noOfSlot);
    for (int32_t b = 0; b < noOfSlot; ++b) {
      const EntryArray& bucket = pool.buckets[b];
      // An empty bucket keeps empty lists, which scan skips, and quicksort_i is not called with an
      // upper bound of -1.
      if (bucket.empty()) continue;
      index_[b].resize(bucket.size());
      std::iota(index_[b].begin(), index_[b].end(), 0);
      for (const ItemsetEntry& e : bucket) counts_[b].push_back(e.count);
      // The counts end up in descending order and the index list is permuted along with them, so
      // index_[b][k] is the bucket position of the entry ranked k. The upper bound is inclusive.
      quicksort_i(index_[b].data(), counts_[b].data(), 0, static_cast<int32_t>(bucket.size()) - 1);
    }
  }

  // One scan: the selected bucket (-1 for none) and its head count (0 for none).
  std::pair<int32_t, int32_t> scan() const {
    int32_t best = -1;
    int32_t m = 0;
    for (int32_t b = 0; b < noOfSlot; ++b) {
      if (heads_[b] >= static_cast<int32_t>(counts_[b].size())) continue;
      // A strict comparison lets the lower bucket keep a tie, and starting from 0 leaves out
      // counts of zero or less. In the hand pool below both heads are 9, so bucket 3 wins over
      // bucket 7.
      if (counts_[b][heads_[b]] > m) {
        best = b;
        m = counts_[b][heads_[b]];
      }
    }
    return {best, m};
  }

  // Takes the head of bucket b; returns its entry.
  const ItemsetEntry& take(int32_t b) {
    // Needs a bucket that scan has just returned, since the head is not checked against the
    // bucket's end here.
    const ItemsetEntry& e = pool_.buckets[b][index_[b][heads_[b]]];
    ++heads_[b];
    return e;
  }

 private:
  const ItemsetPool& pool_;
  std::vector<Ints> index_;
  std::vector<Ints> counts_;
  // Position of each bucket's next untaken entry in its sorted lists. Only take advances it, so
  // scans without a take between them give the same answer.
  Ints heads_;
};

int32_t literalKthFrequent(const ItemsetPool& pool, int32_t K) {
  LiteralScans scans(pool);
  int32_t found = 0, scanned = 0, last = 0, result = 0;
  while (found != K) {
    auto [best, m] = scans.scan();
    if (best >= 0) {
      scans.take(best);
      ++found;
      last = m;
      if (found == K) result = m;
    }
    // Allows K + 1 scans, so a pool with too few selectable entries still ends the loop. In the
    // hand pool with K = 6, five scans select, two find nothing, and the seventh breaks out.
    if (++scanned > K) break;
  }
  // With fewer than K selectable entries the answer is the count of the last one taken, or 0 if
  // there was none.
  return found == K ? result : last;
}

EntryArray literalOutput(const ItemsetPool& pool, int32_t K, int32_t cap, int32_t size) {
  LiteralScans scans(pool);
  EntryArray out;
  int32_t found = 0, scanned = 0, previous = 0;
  bool reachedK = false;
  for (;;) {
    auto [best, m] = scans.scan();
    // Once K entries are out, the loop goes on only while the count ties with the Kth. For K = 3
    // in the hand pool, 9, 9, 5 reach K, the second 5 is added and the 2 stops the loop. An
    // exhausted pool scans as 0, which differs from a positive count and stops it too.
    if (reachedK && m != previous) break;
    previous = m;
    if (best >= 0) {
      ItemsetEntry& o = out.emplace_back();
      o.items = scans.take(best).items;
      o.count = m;
      o.size = entrySize(size);
      if (++found == K) reachedK = true;
    }
    // The cap limits scans, not just selections: before K is reached, scans that find nothing use
    // it up, and this ends the loop for a pool with fewer than K selectable entries.
    if (++scanned >= cap) break;
  }
  return out;
}

// ---- Helpers.

void put(ItemsetPool& pool, const Ints& items, int32_t count) {
  addEntry(pool.buckets[bucketOf(items)], items, static_cast<int32_t>(items.size()), count);
}

// An entry {1, 2} with count 9 becomes "1,2,:9 ", so comparing two texts checks ids, counts and
// order at once, but not size.
std::string names(const EntryArray& out) {
  std::string s;
  for (const ItemsetEntry& e : out) {
    for (int32_t id : e.items) s += std::to_string(id) + ",";
    s += ':';
    s += std::to_string(e.count);
    s += ' ';
  }
  return s;
}

// A pool of size 2 small enough to check by hand: bucket 3 holds A (5), B (9), G (5) in that
// order; bucket 7 holds D (9) and E (2).
struct HandPool {
  const Ints A{0, 3}, B{1, 2}, G{4, 10000}, D{0, 7}, E{1, 6};
  ItemsetPool pool;
  HandPool() {
    // The order of insertion matters: bucket 3 receives counts 5, 9, 5, and quicksort_i then
    // brings G ahead of A among the fives.
    put(pool, A, 5);
    put(pool, B, 9);
    put(pool, G, 5);
    put(pool, D, 9);
    put(pool, E, 2);
  }
};

TEST(Selection, HandPoolKthFrequent) {
  const HandPool w;
  // The expected results rest on the five itemsets sharing buckets as planned, so that is asserted
  // first.
  ASSERT_EQ(w.pool.buckets[3].size(), 3u);
  ASSERT_EQ(w.pool.buckets[7].size(), 2u);
  // K = 6 exceeds the five entries and falls back to the last count, 2.
  const Ints want = {9, 9, 5, 5, 2, 2};
  for (int32_t K = 1; K <= 6; ++K) EXPECT_EQ(find_KthFrequent(StorePool(w.pool, 2), K), want[K - 1]) << "K = " << K;
}

TEST(Selection, HandPoolOutput) {
  const HandPool w;
  struct Row {
    int32_t K;
    int32_t cap;
    std::vector<Ints> want;
  };
  // A cap of 100 * K is too large to matter in the first six rows. In the last one, cap 1 cuts off
  // D although it ties with B.
  const std::vector<Row> rows = {
      {1, 100, {w.B, w.D}},
      {2, 200, {w.B, w.D}},
      {3, 300, {w.B, w.D, w.G, w.A}},
      {4, 400, {w.B, w.D, w.G, w.A}},
      {5, 500, {w.B, w.D, w.G, w.A, w.E}},
      {6, 600, {w.B, w.D, w.G, w.A, w.E}},
      {1, 1, {w.B}},
  };
  for (const Row& row : rows) {
    const EntryArray out = find_output(StorePool(w.pool, 2), row.K, row.cap);
    EXPECT_EQ(itemsOf(out), row.want) << "K = " << row.K << ", cap = " << row.cap << ": " << names(out);
  }
  const EntryArray out = find_output(StorePool(w.pool, 2), 3, 300);
  const Ints counts = {9, 9, 5, 5};
  for (size_t t = 0; t < out.size(); ++t) {
    EXPECT_EQ(out[t].count, counts[t]);
    EXPECT_EQ(out[t].size, 2);
  }
}

TEST(Selection, EmptyPool) {
  const ItemsetPool pool;
  EXPECT_EQ(find_KthFrequent(StorePool(pool, 1), 1), 0);
  EXPECT_EQ(find_KthFrequent(StorePool(pool, 1), 15), 0);
  EXPECT_TRUE(find_output(StorePool(pool, 1), 10, 1000).empty());
}

TEST(Selection, PoolOfExactlyKEntries) {
  ItemsetPool pool;
  put(pool, {4}, 8);
  put(pool, {9}, 3);
  put(pool, {2}, 6);
  EXPECT_EQ(find_KthFrequent(StorePool(pool, 1), 3), 3);
  EXPECT_EQ(itemsOf(find_output(StorePool(pool, 1), 3, 300)), (std::vector<Ints>{{4}, {2}, {9}}));
}

TEST(Selection, AllTiedAreOutputUpToCap) {
  ItemsetPool pool;
  for (int32_t id = 0; id < 12; ++id) put(pool, {id}, 4);
  // K = 1 still outputs all twelve because they tie with the first, K = 20 runs out of entries,
  // and a cap of 5 cuts through the tie.
  EXPECT_EQ(find_output(StorePool(pool, 1), 1, 100).size(), 12u);
  EXPECT_EQ(find_output(StorePool(pool, 1), 20, 2000).size(), 12u);
  EXPECT_EQ(find_output(StorePool(pool, 1), 1, 5).size(), 5u);
  EXPECT_EQ(find_KthFrequent(StorePool(pool, 1), 12), 4);
}

TEST(Selection, TiesAcrossBucketsGoToTheLowerBucket) {
  ItemsetPool pool;
  // {7} goes in first, so the expected order cannot come from insertion.
  put(pool, {7}, 6);
  put(pool, {3}, 6);
  EXPECT_EQ(itemsOf(find_output(StorePool(pool, 1), 1, 100)), (std::vector<Ints>{{3}, {7}}));
}

TEST(Selection, CountsOfZeroOrLessAreNeverSelected) {
  ItemsetPool pool;
  put(pool, {1}, 0);
  put(pool, {2}, -3);
  EXPECT_EQ(find_KthFrequent(StorePool(pool, 1), 1), 0);
  EXPECT_TRUE(find_output(StorePool(pool, 1), 1, 100).empty());
  put(pool, {3}, 2);
  // Only one entry is selectable, so K = 2 falls back to its count.
  EXPECT_EQ(find_KthFrequent(StorePool(pool, 1), 2), 2);
  EXPECT_EQ(itemsOf(find_output(StorePool(pool, 1), 2, 200)), (std::vector<Ints>{{3}}));
}

// Equal counts within one bucket come in quicksort_i's order: for counts
// 5 5 5 5 5 that is the entries 3 2 4 0 1.
TEST(Selection, TiesWithinABucketFollowQuicksortI) {
  ItemsetPool pool;
  // Added straight to bucket 11 without bucketOf, so the five entries are sure to share a bucket.
  for (int32_t t = 0; t < 5; ++t) addEntry(pool.buckets[11], Ints{t}, 1, 5);
  EXPECT_EQ(itemsOf(find_output(StorePool(pool, 1), 5, 500)), (std::vector<Ints>{{3}, {2}, {4}, {0}, {1}}));
}

// ---- Random pools against the literal scans.

ItemsetPool randomPool(std::mt19937& random, int32_t& serial) {
  ItemsetPool pool;
  const int32_t entries = std::uniform_int_distribution<int32_t>(0, 150)(random);
  const int32_t topCount = std::uniform_int_distribution<int32_t>(1, 12)(random);
  // The small range makes ties frequent, and -1 and 0 bring in entries that must not be selected.
  std::uniform_int_distribution<int32_t> count(-1, topCount);
  std::uniform_int_distribution<int32_t> nearBucket(0, 12);
  std::uniform_int_distribution<int32_t> anyBucket(0, noOfSlot - 1);
  // About seven in ten entries go to buckets 0 to 12, so that buckets often hold several; the rest
  // scatter over all slots.
  std::bernoulli_distribution near(0.7);
  for (int32_t t = 0; t < entries; ++t) {
    const int32_t b = near(random) ? nearBucket(random) : anyBucket(random);
    // The serial runs on across pools, so each entry has its own id and a swap among equal counts
    // shows up in names.
    addEntry(pool.buckets[b], Ints{serial++}, 1, count(random));
  }
  return pool;
}

TEST(Selection, MergeMatchesTheLiteralScansOnRandomPools) {
  std::mt19937 random(4242);
  int32_t serial = 0;
  for (int round = 0; round < 600; ++round) {
    const ItemsetPool pool = randomPool(random, serial);
    const int32_t K = std::uniform_int_distribution<int32_t>(1, 25)(random);
    // The cap can be below K, so being cut off before K entries is covered as well.
    const int32_t cap = std::uniform_int_distribution<int32_t>(1, 40)(random);
    SCOPED_TRACE("round " + std::to_string(round) + ", K " + std::to_string(K) + ", cap " + std::to_string(cap));
    EXPECT_EQ(find_KthFrequent(StorePool(pool, 1), K), literalKthFrequent(pool, K));
    const EntryArray got = find_output(StorePool(pool, 1), K, cap);
    const EntryArray want = literalOutput(pool, K, cap, 1);
    EXPECT_EQ(names(got), names(want));
  }
}

// ---- Item order.

TEST(Selection, SortItemOrderEachPutsIdsAscending) {
  EntryArray entries(3);
  entries[0].size = entries[1].size = entries[2].size = 3;
  entries[0].items = {7, 3, 9};
  entries[1].items = {1, 2, 3};
  entries[2].items = {30, 20, 10};
  // Only ids within an entry move; the entries keep their places.
  sortItemOrderEach(entries);
  EXPECT_EQ(itemsOf(entries), (std::vector<Ints>{{3, 7, 9}, {1, 2, 3}, {10, 20, 30}}));

  EntryArray single(1);
  single[0].size = 1;
  single[0].items = {42};
  sortItemOrderEach(single);
  EXPECT_EQ(single[0].items, Ints{42});

  EntryArray none;
  sortItemOrderEach(none);
  EXPECT_TRUE(none.empty());
}

TEST(Selection, SortItemOrderSortsEverySize) {
  std::vector<EntryArray> perSize(3);
  perSize[0].resize(1);
  perSize[0][0].size = 1;
  perSize[0][0].items = {5};
  // perSize[1] stays empty, to check that a size without entries does not keep later sizes from
  // being sorted.
  perSize[2].resize(2);
  for (ItemsetEntry& e : perSize[2]) e.size = 3;
  perSize[2][0].items = {8, 1, 4};
  perSize[2][1].items = {2, 9, 0};
  sortItemOrder(perSize);
  EXPECT_EQ(perSize[0][0].items, Ints{5});
  EXPECT_TRUE(perSize[1].empty());
  EXPECT_EQ(itemsOf(perSize[2]), (std::vector<Ints>{{1, 4, 8}, {0, 2, 9}}));
}

}  // namespace
}  // namespace skarnel
