#include "engine/itemset_pool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "engine/base/errors.h"
#include "support/test_util.h"
namespace skarnel {
namespace {

using Ints = std::vector<int32_t>;
using testing::flatText;
using testing::itemsOf;

ItemsetEntry entry(Ints items, int32_t count) {
  ItemsetEntry e;
  e.size = entrySize(static_cast<int64_t>(items.size()));
  e.items = std::move(items);
  e.count = count;
  return e;
}

// The narrow size field takes every size up to its limit and refuses the
// rest; the fields keep their values side by side at the extremes.
TEST(ItemsetPool, EntrySizeKeepsEverySizeUpToTheLimit) {
  for (const int64_t size : {int64_t{0}, int64_t{1}, int64_t{5}, int64_t{6}, int64_t{kMaxEntrySize}})
    EXPECT_EQ(entrySize(size), size);
  for (const int64_t size : {int64_t{-1}, int64_t{kMaxEntrySize} + 1, int64_t{1} << 40})
    EXPECT_THROW(entrySize(size), RunError) << size;

  EntryArray bucket;
  const std::vector<int32_t> longIds = {0, 3, 9, 12, 40, 41, 1 << 30};
  addEntry(bucket, longIds, 7, std::numeric_limits<int32_t>::max());
  addEntry(bucket, longIds, 2, std::numeric_limits<int32_t>::min());
  const EntryArray copied = bucket;
  for (const EntryArray* entries : std::initializer_list<const EntryArray*>{&bucket, &copied}) {
    EXPECT_EQ((*entries)[0].size, 7);
    EXPECT_EQ((*entries)[0].items, longIds);
    EXPECT_EQ((*entries)[0].count, std::numeric_limits<int32_t>::max());
    EXPECT_EQ((*entries)[0].mark, 1);
    EXPECT_EQ((*entries)[1].size, 2);
    EXPECT_EQ((*entries)[1].items, (std::vector<int32_t>{0, 3}));
    EXPECT_EQ((*entries)[1].count, std::numeric_limits<int32_t>::min());
  }
}

TEST(ItemsetPool, NewPoolHasAllBucketsEmpty) {
  const ItemsetPool pool;
  ASSERT_EQ(pool.buckets.size(), static_cast<size_t>(noOfSlot));
  for (const EntryArray& bucket : pool.buckets) EXPECT_TRUE(bucket.empty());
  EXPECT_EQ(totalEntries(pool), 0);
}

TEST(ItemsetPool, AddEntryToAnEmptyBucketStoresAPrivateCopy) {
  EntryArray bucket;
  Ints ids = {2, 5, 9};
  addEntry(bucket, ids, 3, 7);
  ids[0] = 100;  // the caller's array changes afterwards
  ASSERT_EQ(bucket.size(), 1u);
  EXPECT_EQ(bucket[0].size, 3);
  EXPECT_EQ(bucket[0].items, (Ints{2, 5, 9}));
  EXPECT_EQ(bucket[0].count, 7);
  EXPECT_EQ(bucket[0].mark, 1);
}

TEST(ItemsetPool, AddEntryAppendsAndCopiesOnlySizeIds) {
  EntryArray bucket;
  addEntry(bucket, Ints{1, 4}, 2, 3);
  addEntry(bucket, Ints{2, 3, 99}, 2, 0);
  EXPECT_EQ(itemsOf(bucket), (std::vector<Ints>{{1, 4}, {2, 3}}));
  EXPECT_EQ(bucket[1].count, 0);
  EXPECT_EQ(bucket[1].mark, 1);
}

TEST(ItemsetPool, RemovingTheOnlyEntryEmptiesTheBucket) {
  EntryArray bucket;
  addEntry(bucket, Ints{1, 4}, 2, 3);
  removeEntry(bucket, Ints{1, 4}, 2);
  EXPECT_TRUE(bucket.empty());
}

TEST(ItemsetPool, ASingleEntryIsRemovedWithoutComparing) {
  EntryArray bucket;
  addEntry(bucket, Ints{1, 4}, 2, 3);
  removeEntry(bucket, Ints{7, 8}, 2);
  EXPECT_TRUE(bucket.empty());
}

TEST(ItemsetPool, RemovingTheMiddleEntryKeepsTheOthersInOrder) {
  EntryArray bucket;
  addEntry(bucket, Ints{0, 5}, 2, 1);
  addEntry(bucket, Ints{1, 4}, 2, 2);
  addEntry(bucket, Ints{2, 3}, 2, 3);
  removeEntry(bucket, Ints{1, 4}, 2);
  EXPECT_EQ(itemsOf(bucket), (std::vector<Ints>{{0, 5}, {2, 3}}));
  EXPECT_EQ(bucket[0].count, 1);
  EXPECT_EQ(bucket[1].count, 3);
}

TEST(ItemsetPool, RemoveComparesIdsNotTheSizeField) {
  EntryArray bucket;
  addEntry(bucket, Ints{0, 5}, 2, 1);
  addEntry(bucket, Ints{1, 4}, 2, 2);
  bucket[1].size = 7;
  removeEntry(bucket, Ints{1, 4}, 2);
  EXPECT_EQ(itemsOf(bucket), (std::vector<Ints>{{0, 5}}));
}

struct HashRow {
  Ints items;
  int32_t bucket;
};

TEST(ItemsetPool, BucketIsTheSumModuloNoOfSlot) {
  const std::vector<HashRow> rows = {
      {{1, 4}, 5},           {{2, 3}, 5},
      {{4, 1}, 5},           {{0}, 0},
      {{10000}, 10000},      {{1, 10000}, 0},
      {{5000, 5001}, 0},     {{10001, 10001}, 0},
      {{3, 9999, 10001}, 1}, {{2147483647, 2147483647}, static_cast<int32_t>((2LL * 2147483647) % 10001)},
  };
  for (const HashRow& row : rows) {
    std::string ids;
    for (int32_t id : row.items) ids += std::to_string(id) + " ";
    EXPECT_EQ(bucketOf(row.items), row.bucket) << "items " << ids;
  }
}

TEST(ItemsetPool, SameItemsComparesPositionByPosition) {
  const ItemsetEntry e = entry({1, 4, 6}, 2);
  EXPECT_TRUE(sameItems(e, Ints{1, 4, 6}));
  EXPECT_TRUE(sameItems(e, Ints{1, 4}));  // the first `size` ids
  EXPECT_FALSE(sameItems(e, Ints{4, 1, 6}));
  EXPECT_FALSE(sameItems(e, Ints{1, 4, 7}));
  EXPECT_FALSE(sameItems(e, Ints{1, 4, 6, 8}));
}

TEST(ItemsetPool, CreateNewPoolCopiesEveryCandidateIntoItsBucket) {
  std::vector<EntryArray> candidates(3);
  candidates[0] = {entry({7}, 9), entry({3}, 8), entry({10008}, 0)};  // 10008 -> bucket 7
  candidates[1] = {entry({1, 4}, 6), entry({2, 3}, 5)};
  // candidates[2]: a size with no candidates
  for (EntryArray& size : candidates)
    for (ItemsetEntry& e : size) e.mark = 0;

  const PoolSet pools = createNewPool(candidates);
  ASSERT_EQ(pools.size(), 3u);
  EXPECT_EQ(itemsOf(pools[0].buckets[7]), (std::vector<Ints>{{7}, {10008}}));
  EXPECT_EQ(pools[0].buckets[7][1].count, 0);
  EXPECT_EQ(itemsOf(pools[0].buckets[3]), (std::vector<Ints>{{3}}));
  EXPECT_EQ(itemsOf(pools[1].buckets[5]), (std::vector<Ints>{{1, 4}, {2, 3}}));
  EXPECT_EQ(pools[1].buckets[5][0].count, 6);
  EXPECT_EQ(pools[1].buckets[5][1].count, 5);
  EXPECT_EQ(totalEntries(pools[0]), 3);
  EXPECT_EQ(totalEntries(pools[1]), 2);
  EXPECT_EQ(totalEntries(pools[2]), 0);
  EXPECT_EQ(pools[2].buckets.size(), static_cast<size_t>(noOfSlot));
  for (const ItemsetPool& pool : pools)
    for (const EntryArray& bucket : pool.buckets)
      for (const ItemsetEntry& e : bucket) EXPECT_EQ(e.mark, 1);
  // The candidates keep their own items.
  EXPECT_EQ(candidates[1][0].items, (Ints{1, 4}));
  EXPECT_EQ(candidates[1][0].mark, 0);
}

TEST(ItemsetPool, PoolFromMovesTheCandidatesIntoTheSamePoolAsACopy) {
  // 10008 and 20009 -> bucket 7; {4, 3} and {0, 7} -> 7 as well.
  const std::vector<EntryArray> sizes = {{entry({7}, 9), entry({3}, 8), entry({10008}, 0), entry({20009}, 2)},
                                         {entry({4, 3}, 2), entry({1, 1}, 5), entry({0, 7}, -1)},
                                         {}};
  for (size_t s = 0; s < sizes.size(); ++s) {
    const PoolSet copied = createNewPool({sizes[s]});
    EntryArray candidates = sizes[s];
    const auto size = static_cast<int32_t>(s + 1);
    const FlatPool made = poolFrom(std::move(candidates), size);
    EXPECT_TRUE(candidates.empty());
    EXPECT_EQ(candidates.capacity(), 0u);
    EXPECT_EQ(flatText(made), flatText(FlatPool(copied[0], size))) << "size " << size;
    EXPECT_EQ(made.size(), size);
  }
  EXPECT_EQ(flatText(poolFrom(EntryArray(sizes[0]), 1)),
            (std::vector<std::string>{"3: 3 x8", "7: 7 x9", "7: 10008 x0", "7: 20009 x2"}));
}

// Entries appended at the bucket ends of a flat pool land where a pool
// holding both, each bucket's first ones first, would have them: random
// pools (empty ones, empty buckets, buckets at both ends) against that pool.
TEST(ItemsetPool, AppendAtBucketEndsMakesThePoolOfBoth) {
  std::mt19937 rng(2212);
  for (int32_t round = 0; round < 60; ++round) {
    const int32_t size = 1 + round % 3;
    ItemsetPool first, added, both;
    for (ItemsetPool* pool : {&first, &added}) {
      const int32_t n = round % 5 == 0 ? 0 : static_cast<int32_t>(rng() % 200);
      for (int32_t k = 0; k < n; ++k) {
        Ints ids;
        for (int32_t i = 0; i < size; ++i) ids.push_back(static_cast<int32_t>(rng() % 3));
        if (rng() % 4 == 0) ids[0] = noOfSlot - 1 - ids[0];  // the last buckets
        const int32_t b = bucketOf(ids);
        pool->buckets[b].push_back(entry(ids, static_cast<int32_t>(rng() % 50) - 5));
      }
    }
    for (int32_t b = 0; b < noOfSlot; ++b) {
      both.buckets[b] = first.buckets[b];
      both.buckets[b].insert(both.buckets[b].end(), added.buckets[b].begin(), added.buckets[b].end());
    }
    FlatPool flat(first, size);
    flat.appendAtBucketEnds(added);
    ASSERT_EQ(flatText(flat), flatText(FlatPool(both, size))) << "round " << round;
    ASSERT_EQ(flat.entries(), static_cast<size_t>(totalEntries(both))) << "round " << round;
  }
}

// A flat pool holds each entry's ids and count, bucket by bucket in entry
// order; an empty pool has no entry in any bucket.
TEST(ItemsetPool, FlatPoolKeepsTheBucketOrderIdsAndCounts) {
  ItemsetPool pool;
  pool.buckets[3].push_back(entry({1, 2}, 5));
  pool.buckets[3].push_back(entry({0, 3}, -2));
  pool.buckets[noOfSlot - 1].push_back(entry({8, 9}, 7));  // the flat pool keeps the bucket it is given
  pool.buckets[0].push_back(entry({10001, 0}, 1));
  const FlatPool flat(pool, 2);
  ASSERT_EQ(flat.entries(), 4u);
  EXPECT_EQ(flat.size(), 2);
  std::vector<std::string> seen;
  std::vector<int32_t> room;
  for (int32_t b = 0; b < noOfSlot; ++b) {
    for (size_t k = flat.bucketBegin(b); k < flat.bucketBegin(b + 1); ++k) {
      const std::span<const int32_t> ids = flat.ids(k, room);
      seen.push_back(std::to_string(b) + ": " + std::to_string(ids[0]) + " " + std::to_string(ids[1]) + " x" +
                     std::to_string(flat.count(k)));
    }
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"0: 10001 0 x1", "3: 1 2 x5", "3: 0 3 x-2",
                                            std::to_string(noOfSlot - 1) + ": 8 9 x7"}));

  const FlatPool none(ItemsetPool{}, 3);
  EXPECT_EQ(none.entries(), 0u);
  for (int32_t b : {0, 17, noOfSlot - 1}) EXPECT_EQ(none.bucketBegin(b), none.bucketBegin(b + 1));
}

// Every entry of `pool` as flatText writes an entry, read from the entries
// themselves: the plain pool the flat one must read back.
std::vector<std::string> plainText(const ItemsetPool& pool, int32_t size) {
  std::vector<std::string> all;
  for (int32_t b = 0; b < noOfSlot; ++b) {
    for (const ItemsetEntry& e : pool.buckets[b]) {
      std::string line = std::to_string(b);
      line += ':';
      for (size_t i = 0; i < static_cast<size_t>(size); ++i) {
        line += ' ';
        line += std::to_string(e.items[i]);
      }
      line += " x";
      line += std::to_string(e.count);
      all.push_back(line);
    }
  }
  return all;
}

// True when every id (first `size`) and every count of the pools is within 0..65535.
std::pair<bool, bool> allNarrow(std::initializer_list<const ItemsetPool*> pools, int32_t size) {
  bool ids = true;
  bool counts = true;
  for (const ItemsetPool* pool : pools)
    for (const EntryArray& bucket : pool->buckets)
      for (const ItemsetEntry& e : bucket) {
        for (size_t i = 0; i < static_cast<size_t>(size); ++i) ids = ids && e.items[i] >= 0 && e.items[i] <= 65535;
        counts = counts && e.count >= 0 && e.count <= 65535;
      }
  return {ids, counts};
}

// The bytes a flat pool of `entries` entries must hold: 2 per narrow id or
// count, 4 per wide one, and the bucket starts.
size_t expectedBytes(size_t entries, int32_t size, bool narrowIds, bool narrowCounts) {
  if (entries == 0) return 0;
  return entries * static_cast<size_t>(size) * (narrowIds ? 2 : 4) + entries * (narrowCounts ? 2 : 4) +
         (static_cast<size_t>(noOfSlot) + 1) * sizeof(size_t);
}

// The flat pool holds ids and counts in 16 bits exactly while every value of
// the pool fits, and reads back the same entries as the plain pool whatever
// it holds: random pools with ids and counts drawn near the 16-bit limit and
// past it (and negative counts), empty pools and buckets, made by each
// routine and grown by appending entries that fit or not.
TEST(ItemsetPool, FlatPoolHoldsSixteenBitsWhereTheValuesFitAndReadsBackThePlainPool) {
  std::mt19937 rng(2207);
  const int32_t edges[] = {0, 1, 65534, 65535, 65536, 1 << 20, std::numeric_limits<int32_t>::max()};
  // (chance in 64 that a value is an edge, largest edge drawn) per kind of round
  const struct {
    uint32_t edgeChance;
    size_t edgeCount;
  } kinds[] = {{0, 4}, {2, 4}, {2, 7}, {1, 5}, {16, 7}};
  auto value = [&](int32_t small, size_t kind) {
    if (rng() % 64 < kinds[kind].edgeChance) return edges[rng() % kinds[kind].edgeCount];
    return static_cast<int32_t>(rng() % static_cast<uint32_t>(small));
  };
  for (int32_t round = 0; round < 100; ++round) {
    const int32_t size = 1 + round % 4;
    const size_t kind = static_cast<size_t>(round / 4) % std::size(kinds);
    ItemsetPool first, added, both;
    EntryArray listed;  // first's entries as candidates
    for (ItemsetPool* pool : {&first, &added}) {
      const int32_t n = round % 7 == 0 ? 0 : static_cast<int32_t>(rng() % 300);
      for (int32_t k = 0; k < n; ++k) {
        Ints ids;
        for (int32_t i = 0; i < size; ++i) ids.push_back(value(round % 3 == 0 ? 4 : 20000, kind));
        const int32_t count = round % 9 == 4 && rng() % 50 == 0 ? -3 : value(4000, kind);
        pool->buckets[bucketOf(ids)].push_back(entry(ids, count));
        if (pool == &first) listed.push_back(entry(ids, count));
      }
    }
    for (int32_t b = 0; b < noOfSlot; ++b) {
      both.buckets[b] = first.buckets[b];
      both.buckets[b].insert(both.buckets[b].end(), added.buckets[b].begin(), added.buckets[b].end());
    }
    const std::string where = "round " + std::to_string(round);

    const FlatPool made(first, size);
    const FlatPool moved = poolFrom(EntryArray(listed), size);
    FlatPool grown = poolFrom(std::move(listed), size);
    grown.appendAtBucketEnds(added);
    const auto [firstIds, firstCounts] = allNarrow({&first}, size);
    const auto [bothIds, bothCounts] = allNarrow({&first, &added}, size);
    for (const FlatPool* flat : {&made, &moved}) {
      ASSERT_EQ(flatText(*flat), plainText(first, size)) << where;
      EXPECT_EQ(flat->narrowIds(), firstIds) << where;
      EXPECT_EQ(flat->narrowCounts(), firstCounts) << where;
      EXPECT_EQ(flat->heldBytes(), expectedBytes(flat->entries(), size, firstIds, firstCounts)) << where;
    }
    ASSERT_EQ(flatText(grown), plainText(both, size)) << where;
    EXPECT_EQ(grown.narrowIds(), bothIds) << where;
    EXPECT_EQ(grown.narrowCounts(), bothCounts) << where;
    EXPECT_EQ(grown.heldBytes(), expectedBytes(grown.entries(), size, bothIds, bothCounts)) << where;
  }
}

// The unlisted zeros' counts by bucket (all, and from a given id on) and
// each bucket's occurring ids, against a count of every id, for bounds
// below, at and past a round number of buckets.
TEST(ItemsetPool, UnlistedZerosCountEachBucketsIds) {
  std::mt19937 rng(17);
  for (const int32_t n : {noOfSlot - 3, 2 * noOfSlot, 3 * noOfSlot + 77}) {
    SCOPED_TRACE(n);
    Ints occurring;
    for (int32_t id = 0; id < n; ++id)
      if (rng() % 5 == 0) occurring.push_back(id);
    const UnlistedZeros zeros(n, occurring, [](const std::function<void(int32_t)>&) {});
    ASSERT_EQ(zeros.total(), n - static_cast<int64_t>(occurring.size()));
    for (const int32_t from : {0, noOfSlot + 5, n}) {
      std::vector<int64_t> expected(static_cast<size_t>(noOfSlot), 0);
      std::vector<Ints> occurringIn(static_cast<size_t>(noOfSlot));
      for (int32_t id = 0; id < n; ++id) {
        const bool occurs = std::binary_search(occurring.begin(), occurring.end(), id);
        if (occurs) occurringIn[static_cast<size_t>(id % noOfSlot)].push_back(id);
        if (!occurs && id >= from) ++expected[static_cast<size_t>(id % noOfSlot)];
      }
      for (int32_t b = 0; b < noOfSlot; ++b) {
        ASSERT_EQ(zeros.inBucket(b, from), expected[static_cast<size_t>(b)]) << "bucket " << b << " from " << from;
        const std::span<const int32_t> in = zeros.occurringIn(b);
        ASSERT_EQ(Ints(in.begin(), in.end()), occurringIn[static_cast<size_t>(b)]) << "bucket " << b;
      }
    }
  }
}

}  // namespace
}  // namespace skarnel
