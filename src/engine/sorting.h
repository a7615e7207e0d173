// The six quicksorts over a key array and (all but one) a companion array.
// None is stable; the order each leaves among equal keys is observable and is
// reproduced exactly. Ranges are inclusive. The smaller part of every split is
// sorted by recursion and the larger one in the loop: the parts are disjoint,
// so the result is that of the plain two recursive calls, with a bounded stack.
#pragma once

#include <cstdint>
#include <utility>

namespace skarnel {

namespace sorting_detail {

// Split partition of key[lo..hi] (descending): Hoare scans that both stop on
// keys equal to the pivot key[lo]; returns j with lo <= j < hi.
template <typename Key, typename Comp>
int32_t splitPartition(Comp* companion, Key* key, int32_t lo, int32_t hi) {
  const Key pivot = key[lo];
  int32_t i = lo - 1;
  int32_t j = hi + 1;
  for (;;) {
    do --j;
    while (key[j] < pivot);
    do ++i;
    while (key[i] > pivot);
    if (i >= j) return j;
    std::swap(key[i], key[j]);
    std::swap(companion[i], companion[j]);
  }
}

template <typename Key, typename Comp>
void splitSort(Comp* companion, Key* key, int32_t first, int32_t last) {
  while (first < last) {
    int32_t s = splitPartition(companion, key, first, last);
    if (s - first < last - s) {
      splitSort(companion, key, first, s);
      first = s + 1;
    } else {
      splitSort(companion, key, s + 1, last);
      last = s;
    }
  }
}

// Placing partition: the pivot keyAt(left) stays put while i and j scan,
// then is exchanged into place j. `before(a, b)`: a goes before b in the
// order; keyAt(x): the key now at position x. The upward scan is bounded by
// right + 1, which gives the same result as the whole-array bound n.
template <typename KeyAt, typename Before, typename SwapFn>
void placingSortBy(KeyAt keyAt, int32_t left, int32_t right, Before before, SwapFn exchange) {
  while (left < right) {
    const auto pivot = keyAt(left);
    int32_t i = left;
    int32_t j = right + 1;
    for (;;) {
      do ++i;
      while (i <= right && before(keyAt(i), pivot));
      do --j;
      while (j > left && before(pivot, keyAt(j)));
      if (i < j) exchange(i, j);
      if (i > j) break;
    }
    exchange(left, j);
    if (j - left < right - j) {
      placingSortBy(keyAt, left, j - 1, before, exchange);
      left = j + 1;
    } else {
      placingSortBy(keyAt, j + 1, right, before, exchange);
      right = j - 1;
    }
  }
}

// The same over an array of keys.
template <typename Key, typename Before, typename SwapFn>
void placingSort(Key* key, int32_t left, int32_t right, Before before, SwapFn exchange) {
  placingSortBy([key](int32_t x) { return key[x]; }, left, right, before, exchange);
}

inline bool greater(int32_t a, int32_t b) { return a > b; }
inline bool less(int32_t a, int32_t b) { return a < b; }

}  // namespace sorting_detail

// Descending, split partition; companion moved with the keys.
inline void quicksort(int32_t* companion, double* key, int32_t first, int32_t last) {
  sorting_detail::splitSort(companion, key, first, last);
}
inline void quicksort_i(int32_t* companion, int32_t* key, int32_t first, int32_t last) {
  sorting_detail::splitSort(companion, key, first, last);
}
inline void quicksort_i_indShort(uint16_t* companion, int32_t* key, int32_t first, int32_t last) {
  sorting_detail::splitSort(companion, key, first, last);
}

// Descending, placing partition; companion moved with the keys. `n` is the
// whole array's length (callers pass right + 1).
inline void q_sortD(int32_t* key, int32_t* companion, int32_t left, int32_t right, int32_t /*n*/) {
  sorting_detail::placingSort(key, left, right, sorting_detail::greater, [&](int32_t a, int32_t b) {
    std::swap(key[a], key[b]);
    std::swap(companion[a], companion[b]);
  });
}

// Ascending, placing partition; companion moved with the keys.
inline void q_sortA(int32_t* key, int32_t* companion, int32_t left, int32_t right, int32_t /*n*/) {
  sorting_detail::placingSort(key, left, right, sorting_detail::less, [&](int32_t a, int32_t b) {
    std::swap(key[a], key[b]);
    std::swap(companion[a], companion[b]);
  });
}

// Descending, placing partition, keys only.
inline void q_sort2(int32_t* key, int32_t left, int32_t right, int32_t /*n*/) {
  sorting_detail::placingSort(key, left, right, sorting_detail::greater,
                              [&](int32_t a, int32_t b) { std::swap(key[a], key[b]); });
}

}  // namespace skarnel
