#include "miner/cond_sort.h"

#include <algorithm>
#include <bit>
#include <utility>

namespace skarnel {

namespace {

constexpr uint64_t kAll = ~uint64_t{0};

// The placing quicksort (descending) over keys >= 0 with a bitset of the
// non-zero positions, skipping the parts of the recursion that start at m or
// later.
class SparseSort {
 public:
  SparseSort(int32_t* key, int32_t* companion, uint64_t* bits, int32_t m)
      : key_(key), companion_(companion), bits_(bits), m_(m) {}

  void sort(int32_t left, int32_t right) {
    while (left < right && left < m_) {
      const int32_t j = key_[left] > 0 ? placeAboveZero(left, right) : placeZero(left, right);
      if (j + 1 >= m_) {
        right = j - 1;
      } else if (j - left < right - j) {  // the smaller part by recursion
        sort(left, j - 1);
        left = j + 1;
      } else {
        sort(j + 1, right);
        right = j - 1;
      }
    }
  }

 private:
  bool nonZero(int32_t x) const { return (bits_[x >> 6] >> (x & 63)) & 1; }

  void exchange(int32_t a, int32_t b) {
    std::swap(key_[a], key_[b]);
    std::swap(companion_[a], companion_[b]);
    if (nonZero(a) != nonZero(b)) {
      bits_[a >> 6] ^= uint64_t{1} << (a & 63);
      bits_[b >> 6] ^= uint64_t{1} << (b & 63);
    }
  }

  // Largest non-zero position in lo..x, or lo - 1.
  int32_t previousNonZero(int32_t x, int32_t lo) const {
    if (x < lo) return lo - 1;
    int32_t w = x >> 6;
    uint64_t word = bits_[w] & (kAll >> (63 - (x & 63)));
    for (;;) {
      if (word != 0) {
        const int32_t y = (w << 6) + 63 - std::countl_zero(word);
        return y >= lo ? y : lo - 1;
      }
      if ((w << 6) <= lo) return lo - 1;
      word = bits_[--w];
    }
  }

  // Smallest non-zero position in x..hi, or hi + 1.
  int32_t nextNonZero(int32_t x, int32_t hi) const {
    if (x > hi) return hi + 1;
    int32_t w = x >> 6;
    uint64_t word = bits_[w] & (kAll << (x & 63));
    for (;;) {
      if (word != 0) {
        const int32_t y = (w << 6) + std::countr_zero(word);
        return y <= hi ? y : hi + 1;
      }
      if ((w << 6) + 63 >= hi) return hi + 1;
      word = bits_[++w];
    }
  }

  // Partition under a pivot p > 0 (which stays at `left`, non-zero): the
  // downward scan passes every zero, so it leaps to the next non-zero below.
  int32_t placeAboveZero(int32_t left, int32_t right) {
    const int32_t pivot = key_[left];
    int32_t i = left;
    int32_t j = right + 1;
    for (;;) {
      do ++i; while (i <= right && key_[i] > pivot);
      --j;
      while (j > left && key_[j] < pivot) j = key_[j] == 0 ? previousNonZero(j - 1, left) : j - 1;
      if (i < j) exchange(i, j);
      if (i > j) break;
    }
    exchange(left, j);
    return j;
  }

  // Partition under a zero pivot: the upward scan stops at every zero, the
  // downward one at every position. While both stop on zeros, each round
  // exchanges two zeros, which changes no key: those rounds are jumped.
  int32_t placeZero(int32_t left, int32_t right) {
    int32_t i = left;
    int32_t j = right + 1;
    for (;;) {
      if (i + 1 <= right && !nonZero(i + 1) && !nonZero(j - 1)) {
        const int32_t zerosUp = nextNonZero(i + 1, right) - (i + 1);
        const int32_t zerosDown = (j - 1) - previousNonZero(j - 1, left);
        const int32_t rounds = std::min({zerosUp, zerosDown, (j - i - 1) / 2});
        i += rounds;
        j -= rounds;
      }
      do ++i; while (i <= right && key_[i] > 0);
      --j;
      if (i < j) exchange(i, j);
      if (i > j) break;
    }
    exchange(left, j);
    return j;
  }

  int32_t* key_;
  int32_t* companion_;
  uint64_t* bits_;
  int32_t m_;
};

size_t wordsFor(int32_t n) { return (static_cast<size_t>(n) + 63) / 64; }

}  // namespace

void ConditionalCounts::reset(int32_t n) {
  n_ = n;
  if (key_.size() < static_cast<size_t>(n)) {
    key_.resize(static_cast<size_t>(n), 0);
    companion_.resize(static_cast<size_t>(n), 0);
    bits_.resize(wordsFor(n), 0);
  }
}

void ConditionalCounts::sortLeading(int32_t m) {
  SparseSort(key_.data(), companion_.data(), bits_.data(), m).sort(0, n_ - 1);
}

void ConditionalCounts::clear() {
  const size_t words = wordsFor(n_);
  for (size_t w = 0; w < words; ++w) {
    for (uint64_t word = bits_[w]; word != 0; word &= word - 1)
      key_[w * 64 + static_cast<size_t>(std::countr_zero(word))] = 0;
    bits_[w] = 0;
  }
}

void sortLeadingDescending(int32_t* key, int32_t* companion, int32_t n, int32_t m) {
  std::vector<uint64_t> bits(wordsFor(n), 0);
  for (int32_t k = 0; k < n; ++k)
    if (key[k] != 0) bits[k >> 6] |= uint64_t{1} << (k & 63);
  SparseSort(key, companion, bits.data(), m).sort(0, n - 1);
}

}  // namespace skarnel
