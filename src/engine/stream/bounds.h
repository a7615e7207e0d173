// Statistical error bounds and the conversions of real thresholds to counts.
// All pure functions.
#pragma once

#include <cstdint>

namespace skarnel {

// Truncation toward zero to a signed 32-bit integer; a value outside that
// range, an infinity or a NaN gives -2147483648.
int32_t toInt32(double x);

// C(n, k) by the product of quotients, plus 0.1, converted by toInt32.
// k >= n gives 1; a coefficient of 2^31 or more gives -2147483648. The
// result is that of the literal loop of n - k steps, which stops early where
// its result is fixed: a few thousand steps at most when k >= 0.
int32_t noOfCombination(int32_t n, int32_t k);

// a when a > b, otherwise b.
int32_t maximum(int32_t a, int32_t b);

// x when x is whole, otherwise toInt32(x + 1): the ceiling for x > -1, one
// more than the ceiling below -1 (roundUp(-1.5) = 0).
int32_t roundUp(double x);

// roundUp(2 * (4 * ln(2 / sigma) + C(n, k)) / s).
int32_t calculateOptimalObser(int32_t n, int32_t k, double sigma, double s);

// sqrt(2 * s * ln(2 / sigma) / (n + 1)): the running error over n + 1 transactions.
double calculateRunningError(double s, double sigma, int32_t n);

// The candidate cut of a batch of L transactions whose kd-th count is v: v/L
// less twice its running error over L transactions, in counts, roundUp, then
// clamped at 0. Non-decreasing in v, and never above v.
int32_t candidateCutCount(int32_t v, int32_t L, double sigma);

}  // namespace skarnel
