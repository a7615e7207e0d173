/*
 * Checks the sorts in three ways: whole arrays against results worked out by hand, single
 * partitions against traced exchanges, and random ranges against plain recursive forms defined
 * here. The sorts are not stable, so the tests pin down the exact order in which equal keys leave
 * their companions, not merely that the keys are ordered. Companions start as 0, 1, 2, ..., so
 * after a sort each one names the position its key came from. sortWhole hides the differing
 * argument orders of the five integer routines, and randomCase supplies tied keys and inner ranges
 * to the last three tests.
 */
#include "engine/sorting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <numeric>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "support/test_util.h"

namespace skarnel {
namespace {

using Ints = std::vector<int32_t>;

Ints iota(size_t n) { return testing::ascendingIds(n); }

// ---- The sorts written out plainly: two recursive calls, the upward scan of
// the placing partition bounded by the whole array's length n, the downward
// scan stopping once j was decreased from 0. The tests check the routines of
// sorting.h against these.

template <typename Key, typename Comp>
int32_t literalPartition(Comp* companion, Key* key, int32_t lo, int32_t hi) {
  // Copied by value, because the first exchange can move key[lo] elsewhere while the scans still
  // compare with it.
  const Key pivot = key[lo];
  // Both indexes start one step outside the range because each scan moves before it reads.
  int32_t i = lo - 1;
  int32_t j = hi + 1;
  for (;;) {
    // The strict comparison stops on equal keys, so the pivot halts the first scans and exchanged
    // keys halt the later ones without a bounds check. Equal keys are exchanged as well: 7 7
    // leaves the companions as 1 0.
    do {
      --j;
    } while (key[j] < pivot);
    do {
      ++i;
    } while (key[i] > pivot);
    // For two or more keys the returned j lies in lo..hi-1, so both parts are shorter than the
    // range and the recursion ends. In the first round i stops at lo; if j is still at hi, the two
    // are exchanged and j steps down again.
    if (i >= j) return j;
    std::swap(key[i], key[j]);
    std::swap(companion[i], companion[j]);
  }
}

template <typename Key, typename Comp>
void literalSplitSort(Comp* companion, Key* key, int32_t first, int32_t last) {
  // Also covers the empty range, given as last = first - 1.
  if (first >= last) return;
  // The split only separates keys not below the pivot from keys not above it. No key has its final
  // place yet, so position s stays in the left part.
  const int32_t s = literalPartition(companion, key, first, last);
  literalSplitSort(companion, key, first, s);
  literalSplitSort(companion, key, s + 1, last);
}

// descending = true for q_sortD and q_sort2; companion may be null (q_sort2).
void literalPlacingSort(int32_t* key, int32_t* companion, int32_t left, int32_t right, int32_t n, bool descending) {
  if (left >= right) return;
  // Strict in both directions, so each scan stops at a key equal to the pivot.
  auto before = [&](int32_t a, int32_t b) { return descending ? a > b : a < b; };
  auto exchange = [&](int32_t a, int32_t b) {
    std::swap(key[a], key[b]);
    if (companion != nullptr) std::swap(companion[a], companion[b]);
  };
  // The pivot stays at left during the scans; i steps past it before its first read, and j starts
  // one beyond right.
  int32_t i = left;
  int32_t j = right + 1;
  for (;;) {
    // The bound is n, not right, so i may leave the range. With six keys ending in 1 2 and the
    // range 4..5, i passes the 2 and stops at 6; j stays at 5, so nothing outside the range is
    // exchanged.
    ++i;
    while (i < n && before(key[i], key[left])) ++i;
    --j;
    while (j > 0 && before(key[left], key[j])) --j;
    // When i equals j, neither line acts and another round runs: both rest on a key equal to the
    // pivot, and the next step makes them cross.
    if (i < j) exchange(i, j);
    if (i > j) break;
  }
  // Position j now holds a key that may stand before the pivot, or j is left itself. The exchange
  // puts the pivot in its final place, so both recursive calls leave j out. On 2 2 2 the
  // companions go from 0 1 2 to 0 2 1 in the scan, then to 2 0 1 here.
  exchange(left, j);
  literalPlacingSort(key, companion, left, j - 1, n, descending);
  literalPlacingSort(key, companion, j + 1, right, n, descending);
}

// ---- The table of results worked out by hand: keys on entry, keys and companion after,
// the companion holding 0, 1, 2, ... on entry.

enum class Routine { quicksort_i, quicksort_i_indShort, q_sortD, q_sortA, q_sort2 };

struct Row {
  Routine routine;
  Ints keys;
  Ints sortedKeys;
  Ints companionAfter;  // empty for q_sort2
};

const char* nameOf(Routine r) {
  switch (r) {
    case Routine::quicksort_i:
      return "quicksort_i";
    case Routine::quicksort_i_indShort:
      return "quicksort_i_indShort";
    case Routine::q_sortD:
      return "q_sortD";
    case Routine::q_sortA:
      return "q_sortA";
    case Routine::q_sort2:
      return "q_sort2";
  }
  return "?";
}

// Leaves a space after every number, the last included, so callers can append text directly.
std::string show(const Ints& v) {
  std::string s;
  for (int32_t x : v) s += std::to_string(x) + " ";
  return s;
}

// Sorts the whole of `keys` with `routine`; returns the companion afterwards.
Ints sortWhole(Routine routine, Ints& keys) {
  const auto n = static_cast<int32_t>(keys.size());
  Ints companion = iota(keys.size());
  switch (routine) {
    case Routine::quicksort_i:
      quicksort_i(companion.data(), keys.data(), 0, n - 1);
      break;
    case Routine::quicksort_i_indShort: {
      // The companions are positions, so they survive the trip through 16 bits as long as the
      // array has at most 65536 keys.
      std::vector<uint16_t> shortCompanion(companion.begin(), companion.end());
      quicksort_i_indShort(shortCompanion.data(), keys.data(), 0, n - 1);
      companion.assign(shortCompanion.begin(), shortCompanion.end());
      break;
    }
    case Routine::q_sortD:
      q_sortD(keys.data(), companion.data(), 0, n - 1, n);
      break;
    case Routine::q_sortA:
      q_sortA(keys.data(), companion.data(), 0, n - 1, n);
      break;
    case Routine::q_sort2:
      q_sort2(keys.data(), 0, n - 1, n);
      // q_sort2 moves no companion; an empty result matches the empty companionAfter of its table
      // row.
      companion.clear();
      break;
  }
  return companion;
}

TEST(Sorting, HandResultsTable) {
  // The rows with ties tell the routines apart: on 5 5 5 5 5 quicksort_i leaves the companions 3 2
  // 4 0 1, q_sortD 3 4 0 2 1. Both give 3 1 0 4 2 on the distinct keys 3 5 1 7 2, where only one
  // order is possible.
  const std::vector<Row> rows = {
      {Routine::quicksort_i, {3, 5, 1, 7, 2}, {7, 5, 3, 2, 1}, {3, 1, 0, 4, 2}},
      {Routine::quicksort_i, {4, 9, 4, 9, 4}, {9, 9, 4, 4, 4}, {1, 3, 4, 0, 2}},
      {Routine::quicksort_i, {5, 3, 5, 3, 5}, {5, 5, 5, 3, 3}, {2, 4, 0, 3, 1}},
      {Routine::quicksort_i, {3, 3, 3}, {3, 3, 3}, {1, 2, 0}},
      {Routine::quicksort_i, {7, 7}, {7, 7}, {1, 0}},
      {Routine::quicksort_i, {2, 1, 1}, {2, 1, 1}, {0, 2, 1}},
      {Routine::quicksort_i, {1, 2, 2}, {2, 2, 1}, {1, 2, 0}},
      {Routine::quicksort_i, {5, 5, 5, 5, 5}, {5, 5, 5, 5, 5}, {3, 2, 4, 0, 1}},
      {Routine::q_sortD, {2, 3, 2, 3, 1, 2}, {3, 3, 2, 2, 2, 1}, {3, 1, 5, 0, 2, 4}},
      {Routine::q_sortD, {2, 2, 2}, {2, 2, 2}, {2, 0, 1}},
      {Routine::q_sortD, {5, 5, 5, 5, 5}, {5, 5, 5, 5, 5}, {3, 4, 0, 2, 1}},
      {Routine::q_sortD, {0, 0, 0, 3}, {3, 0, 0, 0}, {3, 0, 2, 1}},
      {Routine::q_sortD, {3, 5, 1, 7, 2}, {7, 5, 3, 2, 1}, {3, 1, 0, 4, 2}},
      {Routine::q_sortA, {2, 3, 2, 3, 1, 2}, {1, 2, 2, 2, 3, 3}, {4, 5, 0, 2, 3, 1}},
      {Routine::q_sortA, {3, 5, 1, 7, 2}, {1, 2, 3, 5, 7}, {2, 4, 0, 1, 3}},
      {Routine::q_sortA, {2, 2, 2}, {2, 2, 2}, {2, 0, 1}},
      {Routine::q_sort2, {9, 7, 5, 3, 8}, {9, 8, 7, 5, 3}, {}},
  };
  for (size_t r = 0; r < rows.size(); ++r) {
    const Row& row = rows[r];
    SCOPED_TRACE("row " + std::to_string(r + 1) + ": " + nameOf(row.routine) + " on " + show(row.keys));
    Ints keys = row.keys;
    Ints companion = sortWhole(row.routine, keys);
    EXPECT_EQ(keys, row.sortedKeys);
    EXPECT_EQ(companion, row.companionAfter);
  }
}

// The unused siblings behave as quicksort_i on their own types.
TEST(Sorting, QuicksortOnRealKeys) {
  // These fractions are exact in binary, so comparing doubles for equality is sound. The tied 0.5
  // from position 2 ends ahead of the one from position 0.
  std::vector<double> keys = {0.5, 0.25, 0.5};
  Ints companion = iota(3);
  quicksort(companion.data(), keys.data(), 0, 2);
  EXPECT_EQ(keys, (std::vector<double>{0.5, 0.5, 0.25}));
  EXPECT_EQ(companion, (Ints{2, 0, 1}));
}

TEST(Sorting, ShortCompanionSortsAsQuicksortI) {
  for (const Ints& input : {Ints{4, 9, 4, 9, 4}, Ints{5, 5, 5, 5, 5}, Ints{5, 3, 5, 3, 5}}) {
    SCOPED_TRACE(show(input));
    Ints a = input;
    Ints b = input;
    // sortWhole sorts its argument in place, so this line compares the companions and leaves the
    // sorted keys in a and b for the next check.
    EXPECT_EQ(sortWhole(Routine::quicksort_i_indShort, a), sortWhole(Routine::quicksort_i, b));
    EXPECT_EQ(a, b);
  }
}

// quicksort_i on 3 3 3: the first partition exchanges positions 2 and 0 and
// splits at 1; the partition of 0..1 exchanges 0 and 1 and splits at 0.
TEST(Sorting, SplitPartitionTrace) {
  Ints keys = {3, 3, 3};
  Ints companion = iota(3);
  EXPECT_EQ(sorting_detail::splitPartition(companion.data(), keys.data(), 0, 2), 1);
  EXPECT_EQ(companion, (Ints{2, 1, 0}));
  // Continues on the arrays the first call left, as the recursion would. The other part, 2..2, has
  // one key, so 1 2 0 is already the final order in the table.
  EXPECT_EQ(sorting_detail::splitPartition(companion.data(), keys.data(), 0, 1), 0);
  EXPECT_EQ(companion, (Ints{1, 2, 0}));
}

// q_sortD on 2 3 2 3 1 2: exchanges (2, 5), then the pivot goes from 0 to 3;
// the range 0..2 ends unchanged and the range 4..5 is exchanged.
TEST(Sorting, PlacingPartitionTrace) {
  Ints keys = {2, 3, 2, 3, 1, 2};
  Ints companion = iota(6);
  std::vector<std::pair<int32_t, int32_t>> moves;  // exchanges of two different positions
  std::vector<Ints> companionAfter;
  // placingSort hands over positions only, so the callback must exchange the keys itself; later
  // comparisons depend on it.
  sorting_detail::placingSort(keys.data(), 0, 5, sorting_detail::greater, [&](int32_t a, int32_t b) {
    std::swap(keys[a], keys[b]);
    std::swap(companion[a], companion[b]);
    // A pivot already in its place is exchanged with itself. Those calls change nothing and are
    // left out of the trace.
    if (a == b) return;
    moves.emplace_back(a, b);
    companionAfter.push_back(companion);
  });
  ASSERT_EQ(moves.size(), 3u);
  EXPECT_EQ(moves[0], std::make_pair(2, 5));
  EXPECT_EQ(companionAfter[0], (Ints{0, 1, 5, 3, 4, 2}));
  EXPECT_EQ(moves[1], std::make_pair(0, 3));
  EXPECT_EQ(companionAfter[1], (Ints{3, 1, 5, 0, 4, 2}));
  EXPECT_EQ(moves[2], std::make_pair(4, 5));
  EXPECT_EQ(keys, (Ints{3, 3, 2, 2, 2, 1}));
  EXPECT_EQ(companion, (Ints{3, 1, 5, 0, 2, 4}));
}

TEST(Sorting, EmptyAndSingleRangesAreLeftAlone) {
  // An empty range reads nothing, so null arrays are fine.
  quicksort_i(nullptr, nullptr, 0, -1);
  quicksort_i_indShort(nullptr, nullptr, 0, -1);
  quicksort(nullptr, nullptr, 0, -1);
  q_sortD(nullptr, nullptr, 0, -1, 0);
  q_sortA(nullptr, nullptr, 0, -1, 0);
  q_sort2(nullptr, 0, -1, 0);

  Ints keys = {4};
  // A companion other than 0 would show if a routine renumbered the positions instead of moving
  // what it was given.
  Ints companion = {9};
  quicksort_i(companion.data(), keys.data(), 0, 0);
  q_sortD(keys.data(), companion.data(), 0, 0, 1);
  q_sortA(keys.data(), companion.data(), 0, 0, 1);
  q_sort2(keys.data(), 0, 0, 1);
  EXPECT_EQ(keys, Ints{4});
  EXPECT_EQ(companion, Ints{9});
}

TEST(Sorting, OrderedDistinctKeysKeepTheirOrder) {
  Ints descending(300);
  // Filling from the back gives 300, 299, ..., 1.
  std::iota(descending.rbegin(), descending.rend(), 1);
  Ints keys = descending;
  Ints companion = iota(keys.size());
  quicksort_i(companion.data(), keys.data(), 0, 299);
  EXPECT_EQ(keys, descending);
  EXPECT_EQ(companion, iota(300));

  keys = descending;
  companion = iota(keys.size());
  q_sortD(keys.data(), companion.data(), 0, 299, 300);
  EXPECT_EQ(keys, descending);
  EXPECT_EQ(companion, iota(300));

  Ints ascending = iota(300);
  keys = ascending;
  companion = iota(300);
  q_sortA(keys.data(), companion.data(), 0, 299, 300);
  EXPECT_EQ(keys, ascending);
  EXPECT_EQ(companion, iota(300));
}

// The threshold array of the miner: N keys in descending order, one new key last.
TEST(Sorting, DescendingRunWithOneNewKey) {
  // The keys 100..1 already include a 50, so the new key makes a tie: after the sort the two stand
  // at positions 50 and 51, behind the fifty keys 100..51.
  Ints keys(100);
  std::iota(keys.rbegin(), keys.rend(), 1);
  keys.push_back(50);
  q_sort2(keys.data(), 0, 100, 101);
  Ints expected = keys;
  std::sort(expected.begin(), expected.end(), std::greater<>());
  EXPECT_EQ(keys, expected);
}

// ---- Random inputs with many ties, whole arrays and inner ranges, against
// the plain forms above.

struct RandomCase {
  // The range left..right is inclusive and may be empty, with right = left - 1.
  Ints keys;
  int32_t left;
  int32_t right;
};

RandomCase randomCase(std::mt19937& random) {
  std::uniform_int_distribution<int32_t> length(0, 40);
  std::uniform_int_distribution<int32_t> spread(1, 8);
  RandomCase c;
  const int32_t n = length(random);
  // The spread is drawn once per case, so a case has between two and nine possible values; any
  // case of ten or more keys must contain a tie.
  std::uniform_int_distribution<int32_t> value(0, spread(random));
  for (int32_t t = 0; t < n; ++t) c.keys.push_back(value(random));
  if (n == 0) {
    c.left = 0;
    c.right = -1;
  } else {
    std::uniform_int_distribution<int32_t> position(0, n - 1);
    c.left = position(random);
    // Starting at left - 1 lets empty ranges occur in non-empty arrays too.
    c.right = std::uniform_int_distribution<int32_t>(c.left - 1, n - 1)(random);
  }
  return c;
}

TEST(Sorting, SplitSortsMatchThePlainFormOnRandomInput) {
  std::mt19937 random(20240611);
  for (int round = 0; round < 3000; ++round) {
    const RandomCase c = randomCase(random);
    SCOPED_TRACE("round " + std::to_string(round) + ": " + show(c.keys) + "range " + std::to_string(c.left) + ".." +
                 std::to_string(c.right));
    Ints keys = c.keys, companion = iota(c.keys.size());
    Ints wantKeys = c.keys, wantCompanion = iota(c.keys.size());
    quicksort_i(companion.data(), keys.data(), c.left, c.right);
    literalSplitSort(wantCompanion.data(), wantKeys.data(), c.left, c.right);
    EXPECT_EQ(keys, wantKeys);
    EXPECT_EQ(companion, wantCompanion);

    // Small integers convert to double exactly, so the real keys have the same ties as the integer
    // ones.
    std::vector<double> realKeys(c.keys.begin(), c.keys.end()), wantReal = realKeys;
    // The integer sorts have permuted both companions, so they are reset before the second
    // comparison.
    companion = iota(c.keys.size());
    wantCompanion = iota(c.keys.size());
    quicksort(companion.data(), realKeys.data(), c.left, c.right);
    literalSplitSort(wantCompanion.data(), wantReal.data(), c.left, c.right);
    EXPECT_EQ(realKeys, wantReal);
    EXPECT_EQ(companion, wantCompanion);
  }
}

TEST(Sorting, PlacingSortsMatchThePlainFormOnRandomInput) {
  std::mt19937 random(777);
  for (int round = 0; round < 3000; ++round) {
    const RandomCase c = randomCase(random);
    // The length of the whole array, not of the range: the upward scan is bounded by it even when
    // an inner range is sorted.
    const auto n = static_cast<int32_t>(c.keys.size());
    SCOPED_TRACE("round " + std::to_string(round) + ": " + show(c.keys) + "range " + std::to_string(c.left) + ".." +
                 std::to_string(c.right));
    for (bool descending : {true, false}) {
      Ints keys = c.keys, companion = iota(c.keys.size());
      Ints wantKeys = c.keys, wantCompanion = iota(c.keys.size());
      if (descending)
        q_sortD(keys.data(), companion.data(), c.left, c.right, n);
      else
        q_sortA(keys.data(), companion.data(), c.left, c.right, n);
      literalPlacingSort(wantKeys.data(), wantCompanion.data(), c.left, c.right, n, descending);
      EXPECT_EQ(keys, wantKeys) << (descending ? "q_sortD" : "q_sortA");
      EXPECT_EQ(companion, wantCompanion) << (descending ? "q_sortD" : "q_sortA");
    }
    Ints keys = c.keys, wantKeys = c.keys;
    q_sort2(keys.data(), c.left, c.right, n);
    // Without a companion only the keys can be compared, so this checks the order and not how ties
    // were moved.
    literalPlacingSort(wantKeys.data(), nullptr, c.left, c.right, n, true);
    EXPECT_EQ(keys, wantKeys) << "q_sort2";
  }
}

// What every sort promises whatever the ties: the range is ordered, the
// positions outside it are untouched, and the companion moved with the keys.
TEST(Sorting, CompanionMovesWithTheKeys) {
  std::mt19937 random(99);
  for (int round = 0; round < 500; ++round) {
    const RandomCase c = randomCase(random);
    const auto n = static_cast<int32_t>(c.keys.size());
    SCOPED_TRACE("round " + std::to_string(round));
    Ints keys = c.keys, companion = iota(c.keys.size());
    q_sortD(keys.data(), companion.data(), c.left, c.right, n);
    for (int32_t t = 0; t < n; ++t) {
      // Holds at every position, inside the range or not, because an untouched companion still
      // names its own position.
      EXPECT_EQ(keys[t], c.keys[companion[t]]);
      // For an empty range this is true of every t, so the whole companion must be unchanged.
      if (t < c.left || t > c.right) {
        EXPECT_EQ(companion[t], t);
      }
      // Begins one past left, since the key before left lies outside the range and has no promised
      // order; with left = 0 it would not exist.
      if (t > c.left && t <= c.right) {
        EXPECT_GE(keys[t - 1], keys[t]);
      }
    }
  }
}

}  // namespace
}  // namespace skarnel
