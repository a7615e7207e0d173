#include "engine/store_pool.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace skarnel {
namespace {

using Ints = std::vector<int32_t>;

// "ids:count/mark" for every itemset of an entry bucket, in order.
std::string text(const EntryArray& bucket, size_t width) {
  std::string out;
  for (const ItemsetEntry& e : bucket) {
    for (size_t i = 0; i < width; ++i) out += std::to_string(e.items[i]) + ' ';
    out += ':' + std::to_string(e.count) + '/' + std::to_string(e.mark) + ", ";
  }
  return out;
}

// The same read through forEachIds, which the indexing of a bucket uses.
std::string text(const StoreBucket& bucket) {
  std::string out;
  size_t next = 0;
  bucket.forEachIds([&](size_t k, std::span<const int32_t> ids) {
    EXPECT_EQ(k, next++);
    for (const int32_t id : ids) out += std::to_string(id) + ' ';
    out += ':' + std::to_string(bucket.count(k)) + '/' + std::to_string(bucket.mark(k)) + ", ";
  });
  EXPECT_EQ(next, bucket.size());
  return out;
}

// Random appends, count and mark changes, in-place filters and reserves on
// a flat bucket against a bucket of entries doing the same: the same
// itemsets in the same order after every step, whether the ids and counts
// stay within 16 bits (most rounds start so) or one passes them (an id past
// 65535, a count past 65535 or below 0), and the lookup by ids agrees.
TEST(StorePool, BucketMatchesABucketOfEntriesUnderRandomOperations) {
  std::mt19937 rng(2718);
  const int32_t bigValues[] = {65535, 65536, 1 << 20, -1, -70000};
  for (int round = 0; round < 120; ++round) {
    const int32_t width = 1 + round % 5;
    const bool wideOnes = round % 3 == 0;
    StoreBucket flat(width);
    EntryArray entries;
    auto value = [&](bool countLike) {
      if (wideOnes && rng() % 16 == 0) {
        const int32_t v = bigValues[rng() % std::size(bigValues)];
        return countLike ? v : std::abs(v);
      }
      return static_cast<int32_t>(rng() % 300);
    };
    for (int step = 0; step < 150; ++step) {
      const auto what = rng() % 10;
      if (what < 4 || entries.empty()) {
        Ints ids(static_cast<size_t>(width));
        for (int32_t& id : ids) id = value(false);
        const int32_t count = value(true);
        const auto mark = static_cast<uint8_t>(rng() % 3);
        flat.append(ids, count, mark);
        addEntry(entries, ids, width, count);
        entries.back().mark = mark;
      } else if (what < 6) {
        const size_t k = rng() % entries.size();
        const int32_t count = value(true);
        flat.setCount(k, count);
        entries[k].count = count;
      } else if (what < 7) {
        const size_t k = rng() % entries.size();
        flat.setMark(k, 1);
        entries[k].mark = 1;
      } else if (what < 8) {
        const int32_t least = static_cast<int32_t>(rng() % 200);
        const size_t before = flat.heldBytes();
        const bool wide = !flat.narrowValues();
        flat.keepIf([&](size_t k) { return flat.count(k) >= least; });
        std::erase_if(entries, [&](const ItemsetEntry& e) { return e.count < least; });
        if (entries.empty()) {
          if (wide) {
            ASSERT_EQ(flat.heldBytes(), 0u) << "an emptied bucket of 32-bit ids is released";
          } else {
            ASSERT_EQ(flat.heldBytes(), before) << "an emptied bucket of 16-bit values keeps its room";
          }
        }
      } else if (what < 9) {
        flat.reserve(entries.size() + rng() % 8);
        ASSERT_GE(flat.capacity(), entries.size());
      } else {
        const ItemsetEntry& probe = entries[rng() % entries.size()];
        const Ints ids(probe.items.begin(), probe.items.begin() + width);
        size_t firstFlat = flat.size();
        for (size_t k = 0; k < flat.size() && firstFlat == flat.size(); ++k)
          if (flat.holds(k, ids)) firstFlat = k;
        size_t firstEntry = 0;
        while (!sameItems(entries[firstEntry], ids)) ++firstEntry;
        ASSERT_EQ(firstFlat, firstEntry);
      }
      ASSERT_EQ(text(flat), text(entries, static_cast<size_t>(width))) << "round " << round << ", step " << step;
    }
  }
}

// A store of size-4 itemsets whose ids and counts fit in 16 bits holds 11
// bytes an itemset (8 of ids, 2 of count, 1 of mark), a quarter of an entry;
// one id past 16 bits widens the ids of its bucket alone. The pool made from
// entries gives the same entries back.
TEST(StorePool, HoldsNarrowItemsetsInElevenBytesAndGivesTheEntriesBack) {
  ItemsetPool entries;
  std::mt19937 rng(7);
  size_t n = 0;
  for (int32_t a = 0; a < 40; ++a)
    for (int32_t b = a + 1; b < 40; ++b) {
      const Ints ids{a, b, 100 + a, 60000 + b};
      addEntry(entries.buckets[bucketOf(ids)], ids, 4, static_cast<int32_t>(rng() % 65536));
      entries.buckets[bucketOf(ids)].back().mark = static_cast<int16_t>(rng() % 2);
      ++n;
    }
  const StorePool narrow(entries, 4);
  EXPECT_EQ(narrow.totalEntries(), static_cast<int64_t>(n));
  size_t itemsetBytes = 0;
  for (int32_t b = 0; b < noOfSlot; ++b) itemsetBytes += narrow.bucket(b).heldBytes();
  EXPECT_EQ(itemsetBytes, 11 * n);

  const Ints wide{1, 2, 3, 70000};
  StorePool grown = narrow;
  const int32_t widened = bucketOf(wide);
  const size_t before = grown.bucket(widened).size();
  grown.bucket(widened).append(wide, 1, 1);
  EXPECT_GE(grown.bucket(widened).heldBytes(), 16 * (before + 1)) << "its ids are held in 32 bits";
  for (int32_t b = 0; b < noOfSlot; ++b)
    if (b != widened) {
      ASSERT_EQ(grown.bucket(b).heldBytes(), narrow.bucket(b).heldBytes()) << "bucket " << b;
    }

  EXPECT_LE(StorePool(4).heldBytes(), static_cast<size_t>(noOfSlot) * 16) << "an empty store holds no arrays";

  const ItemsetPool back = narrow.entries();
  for (int32_t b = 0; b < noOfSlot; ++b) {
    ASSERT_EQ(text(back.buckets[b], 4), text(entries.buckets[b], 4)) << "bucket " << b;
    for (const ItemsetEntry& e : back.buckets[b]) ASSERT_EQ(e.size, 4);
  }
}

}  // namespace
}  // namespace skarnel
