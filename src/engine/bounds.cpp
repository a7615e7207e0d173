/*
 * Evaluates the bounds in double precision; integer results are narrowed through toInt32, where a
 * value outside the range becomes INT32_MIN rather than an undefined conversion.
 */
#include "engine/bounds.h"

#include <cmath>

namespace skarnel {

int32_t toInt32(double x) {
  // The range test is false for NaN, so NaN falls through to the minimum too.
  if (x > -2147483649.0 && x < 2147483648.0) return static_cast<int32_t>(x);
  return INT32_MIN;
}

int32_t noOfCombination(int32_t n, int32_t k) {
  double p = 1.0;
  for (int64_t i = n; i > k; --i) p = (static_cast<double>(i) / static_cast<double>(n - i + 1)) * p;
  // For n = 5, k = 3 the product runs 1, 5, 10; the 0.1 stops a result rounded just below a whole
  // number from truncating down.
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

}  // namespace skarnel
