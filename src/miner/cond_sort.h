// The descending placing quicksort of the conditional counts, restricted to
// what pattern growth reads: the leading positions.
#pragma once

#include <cstdint>

namespace skarnel {

// Leaves key[0..m-1] and companion[0..m-1] exactly as
// q_sortD(key, companion, 0, n - 1, n) leaves them; positions m..n-1 hold the
// other entries in an unspecified order. A part of the recursion that starts
// at position m or later only permutes positions from m on, so it is skipped.
// REQUIRES: 0 <= m <= n.
void sortLeadingDescending(int32_t* key, int32_t* companion, int32_t n, int32_t m);

}  // namespace skarnel
