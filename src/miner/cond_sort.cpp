#include "miner/cond_sort.h"

#include <utility>

namespace skarnel {

namespace {

// One placing partition of key[left..right] (descending): the pivot key[left]
// stays put while i and j scan, then goes to its place j, which is returned.
int32_t placeDescending(int32_t* key, int32_t* companion, int32_t left, int32_t right) {
  const int32_t pivot = key[left];
  int32_t i = left;
  int32_t j = right + 1;
  for (;;) {
    do ++i; while (i <= right && key[i] > pivot);
    do --j; while (j > left && key[j] < pivot);
    if (i < j) {
      std::swap(key[i], key[j]);
      std::swap(companion[i], companion[j]);
    }
    if (i > j) break;
  }
  std::swap(key[left], key[j]);
  std::swap(companion[left], companion[j]);
  return j;
}

void sortLeading(int32_t* key, int32_t* companion, int32_t left, int32_t right, int32_t m) {
  while (left < right && left < m) {
    const int32_t j = placeDescending(key, companion, left, right);
    if (j + 1 >= m) {
      right = j - 1;
    } else if (j - left < right - j) {  // the smaller part by recursion
      sortLeading(key, companion, left, j - 1, m);
      left = j + 1;
    } else {
      sortLeading(key, companion, j + 1, right, m);
      right = j - 1;
    }
  }
}

}  // namespace

void sortLeadingDescending(int32_t* key, int32_t* companion, int32_t n, int32_t m) {
  sortLeading(key, companion, 0, n - 1, m);
}

}  // namespace skarnel
