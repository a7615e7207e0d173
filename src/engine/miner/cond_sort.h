// The conditional counts of one pattern-growth level and their descending
// placing quicksort, restricted to what pattern growth reads.
//
// The counts are mostly zero (an item has few items above it in the tree) and
// mostly below the threshold, so the sort follows the literal partition
// scheme but passes runs of such keys in one step, with bitsets of the
// non-zero and of the large (at or above the threshold) positions: under a
// large pivot the downward scan passes every key that is not large, under a
// small non-zero pivot every zero, and under a zero pivot, where both scans
// stop on every zero, the rounds that exchange two zeros change no key and
// are jumped over, word by word, across the non-zero keys that the upward
// scan passes. The zeros above the highest non-zero key (the long tail of an item's
// counts: the rarer items, seldom above it in the tree) are passed in one step: no
// exchange ever moves a non-zero key up there. Parts of the recursion that
// start at position m or later, or above that highest key, are skipped.
#pragma once

#include <algorithm>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "engine/miner/zero_order.h"

namespace skarnel {

class ConditionalCounts {
 public:
  // n counts, all 0.
  void reset(int32_t n);

  int32_t count(int32_t k) const { return key_[k]; }
  void add(int32_t k, int32_t c) {
    if (key_[k] == 0) {
      nonZero_[k >> 6] |= uint64_t{1} << (k & 63);
      top_ = std::max(top_, k);
    }
    key_[k] += c;
  }
  int32_t companion(int32_t k) const { return companion_[k]; }
  // Count k has just reached the threshold: it is large, and carries k.
  void record(int32_t k) {
    companion_[k] = k;
    large_[k >> 6] |= uint64_t{1} << (k & 63);
    largeAt_[recorded_] = k;
    ++recorded_;
  }

  // A run of adds, each count that reaches `threshold` by one recorded, with
  // the counts' bookkeeping held in the run (in registers) until finish().
  // Nothing else may read or change the counts meanwhile.
  class Adds {
   public:
    Adds(ConditionalCounts& counts, int32_t threshold)
        : counts_(counts),
          key_(counts.key_.data()),
          nonZero_(counts.nonZero_.data()),
          threshold_(threshold),
          top_(counts.top_) {}
    Adds(const Adds&) = delete;
    Adds& operator=(const Adds&) = delete;

    // REQUIRES: c >= 1.
    void add(int32_t k, int32_t c) {
      const int32_t before = key_[k];
      if (before == 0) {
        nonZero_[k >> 6] |= uint64_t{1} << (k & 63);
        top_ = std::max(top_, k);
      }
      key_[k] = before + c;
      if (before < threshold_ && before + c >= threshold_) {
        counts_.companion_[k] = k;
        counts_.large_[k >> 6] |= uint64_t{1} << (k & 63);
        counts_.largeAt_[counts_.recorded_ + reached_] = k;
        ++reached_;
      }
    }
    // Puts the bookkeeping back; returns how many counts reached the
    // threshold in the run.
    int32_t finish() {
      counts_.top_ = top_;
      counts_.recorded_ += reached_;
      return reached_;
    }

   private:
    ConditionalCounts& counts_;
    int32_t* key_;
    uint64_t* nonZero_;
    int32_t threshold_;
    int32_t top_;
    int32_t reached_ = 0;
  };

  // Leaves the counts of positions 0..m-1, and the companions of the non-zero
  // ones, exactly as q_sortD(counts, companions, 0, n - 1, n) leaves them.
  // Positions m.. hold the other counts in an unspecified order; companions
  // of zero counts are unspecified. REQUIRES: 0 <= m <= n; counts >= 0; the
  // recorded counts are exactly those at or above one threshold >= 1.
  void sortLeading(int32_t m);
  // The same where the order among equal counts is free: positions 0..m-1
  // hold the recorded counts in non-increasing order, each with its
  // companion (its position), in an unspecified order among equal counts.
  // O(m log m). REQUIRES: m is the number of recorded counts.
  void sortLeadingAnyTies(int32_t m);

  // All counts 0 again. O(non-zero counts + (highest non-zero position) / 64).
  void clear();

 private:
  int32_t n_ = 0;
  std::vector<int32_t> key_;
  std::vector<int32_t> companion_;
  std::vector<uint64_t> nonZero_;  // bit k: count k is not 0
  std::vector<uint64_t> large_;    // bit k: count k was recorded
  int32_t top_ = -1;               // the highest position added to, or -1
  int32_t recorded_ = 0;           // counts recorded
  std::vector<int32_t> largeAt_;   // the positions recorded, in the order they were
  std::vector<uint64_t> packed_;   // scratch of the sort
};

struct KeyAndCompanion {
  int32_t key = 0;
  int32_t companion = 0;
};

// The same sort over an array of n keys given by its non-zero ones: `held`
// maps each position with a key above 0 to its key and companion (every
// other key is 0). Returns positions 0..h-1 (h = held.size(), where the
// descending sort puts the non-zero keys) as q_sortD(keys, companions, 0,
// n - 1, n) leaves them. Memory O(h + n / 64), whatever n is.
// REQUIRES: positions in 0..n-1, keys >= 1.
std::vector<KeyAndCompanion> sortNonZeroDescending(int32_t n, std::unordered_map<int32_t, KeyAndCompanion> held);

// The same, with the companions of the zero keys too: `nonZero` as
// sortNonZeroDescending returns it, and `zeros`, whose forEachFrom(h, ...)
// gives the companions of positions h..n-1 as q_sortD leaves them (the
// companions starting as the positions 0..n-1). Memory follows h and the
// sort's exchanges, not n (beside n / 32 bytes while it sorts).
// REQUIRES: as sortNonZeroDescending, held[x].companion == x.
struct SortedWithZeros {
  std::vector<KeyAndCompanion> nonZero;
  ZeroOrder zeros;
};
SortedWithZeros sortDescendingWithZeros(int32_t n, std::unordered_map<int32_t, KeyAndCompanion> held);

// The same sort on plain arrays (keys >= 0), the large keys being those at
// or above `threshold` (>= 1), as a test entry.
void sortLeadingDescending(int32_t* key, int32_t* companion, int32_t n, int32_t m, int32_t threshold);

}  // namespace skarnel
