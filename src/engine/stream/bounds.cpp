#include "engine/stream/bounds.h"

#include <algorithm>
#include <cmath>

namespace skarnel {

int32_t toInt32(double x) {
  // The range test is false for NaN, so NaN falls through to the minimum too.
  if (x > -2147483649.0 && x < 2147483648.0) return static_cast<int32_t>(x);
  return INT32_MIN;
}

// The loop's product, once infinite or NaN, stays so (every later factor is
// finite), and once zero stays zero: either fixes the result, so the loop
// stops there. A product that stays finite and non-zero passes C(n, j) for
// every j up to min(n - k, n / 2), which overflows a double within a few
// thousand steps when k >= 0: the loop is short however large n is.
int32_t noOfCombination(int32_t n, int32_t k) {
  double p = 1.0;
  for (int64_t i = n; i > k; --i) {
    p = (static_cast<double>(i) / static_cast<double>(n - i + 1)) * p;
    if (!std::isfinite(p)) return INT32_MIN;
    if (p == 0) break;
  }
  return toInt32(p + 0.1);
}

int32_t maximum(int32_t a, int32_t b) { return a > b ? a : b; }

int32_t roundUp(double x) {
  int32_t t = toInt32(x);
  if (x - t == 0) return t;
  return toInt32(x + 1);
}

int32_t calculateOptimalObser(int32_t n, int32_t k, double sigma, double s) {
  double b = static_cast<double>(noOfCombination(n, k));
  double value = ((std::log(2.0 / sigma) * 4 + b) * 2) / s;
  return roundUp(value);
}

double calculateRunningError(double s, double sigma, int32_t n) {
  return std::sqrt(std::log(2.0 / sigma) * (s + s) / (static_cast<double>(n) + 1));
}

int32_t candidateCutCount(int32_t v, int32_t L, double sigma) {
  const double x = static_cast<double>(v) / L;
  const double err = calculateRunningError(x, sigma, L);
  return std::max(roundUp((x - 2 * err) * L), 0);
}

}  // namespace skarnel
