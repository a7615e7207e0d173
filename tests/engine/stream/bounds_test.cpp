#include "engine/stream/bounds.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

namespace skarnel {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// The configured 0.1 as the program holds it: parsed as float, widened.
const double kSigma = static_cast<double>(0.1f);

std::string fixed6(double x) {
  char text[64];
  std::snprintf(text, sizeof text, "%.6f", x);
  return text;
}

struct ToIntRow {
  double x;
  int32_t want;
};

TEST(Bounds, ToInt32TruncatesAndMapsTheRestToTheMinimum) {
  const std::vector<ToIntRow> rows = {
      {0.0, 0},
      {2.9, 2},
      {-2.9, -2},
      {-0.5, 0},
      {2147483647.0, 2147483647},
      {2147483647.9, 2147483647},
      {2147483648.0, INT32_MIN},
      {-2147483648.0, INT32_MIN},
      {-2147483648.9, INT32_MIN},
      {-2147483649.0, INT32_MIN},
      {1e10, INT32_MIN},
      {-1e10, INT32_MIN},
      {kInf, INT32_MIN},
      {-kInf, INT32_MIN},
      {kNaN, INT32_MIN},
  };
  for (const ToIntRow& row : rows) EXPECT_EQ(toInt32(row.x), row.want) << "x = " << row.x;
  EXPECT_EQ(toInt32(-2147483647.9), -2147483647);
}

TEST(Bounds, RoundUp) {
  const std::vector<ToIntRow> rows = {
      {2.0, 2},
      {2.3, 3},
      {0.0, 0},
      {-0.5, 0},
      {-1.0, -1},
      {-1.5, 0},
      {-2.5, -1},
      {-7.25, -6},
      {-3.0, -3},
      {15.3836, 16},
      {-5.9467, -4},
      {22.0986, 23},
      {kInf, INT32_MIN},
      {kNaN, INT32_MIN},
      {1e10, INT32_MIN},
      {2147483647.0, 2147483647},
      {2147483646.5, 2147483647},
      {2147483647.5, INT32_MIN},
  };
  for (const ToIntRow& row : rows) EXPECT_EQ(roundUp(row.x), row.want) << "x = " << row.x;
}

struct CombinationRow {
  int32_t n;
  int32_t k;
  int32_t want;
};

TEST(Bounds, NoOfCombination) {
  const std::vector<CombinationRow> rows = {
      {10, 10, 1},         {10, 11, 1},          {5, 0, 1},           {10, 3, 120}, {10, 2, 45}, {23, 4, 8855},
      {30, 15, 155117520}, {33, 16, 1166803110}, {34, 17, INT32_MIN}, {0, 0, 1},    {1, 0, 1},
  };
  for (const CombinationRow& row : rows)
    EXPECT_EQ(noOfCombination(row.n, row.k), row.want) << "C(" << row.n << ", " << row.k << ")";
}

TEST(Bounds, NoOfCombinationIsExactWheneverItFits) {
  for (int32_t n = 0; n <= 33; ++n) {
    double exact = 1;  // C(n, k), built up exactly for these n
    for (int32_t k = 0; k <= n; ++k) {
      if (k > 0) exact = exact * (n - k + 1) / k;
      EXPECT_EQ(noOfCombination(n, k), static_cast<int32_t>(exact)) << "C(" << n << ", " << k << ")";
    }
  }
}

// The loop as written: n - k steps, however large n is.
int32_t literalNoOfCombination(int32_t n, int32_t k) {
  double p = 1.0;
  for (int64_t i = n; i > k; --i) p = (static_cast<double>(i) / static_cast<double>(n - i + 1)) * p;
  return toInt32(p + 0.1);
}

// The early stop gives the literal loop's value on every row: small n with
// every k (negative ones included), the sizes up to 2^20 with the k a run
// passes (1..8) and the middle, and n near 2^31 with the k the literal loop
// can still afford (n - k up to 2^20 steps).
TEST(Bounds, NoOfCombinationEqualsTheLiteralLoop) {
  std::vector<std::pair<int32_t, int32_t>> table;
  for (int32_t n = -5; n <= 1200; ++n)
    for (int32_t k : {-3, -1, 0, 1, 2, 3, 5, 8, n / 3, n / 2, n - 2, n - 1, n, n + 1}) table.push_back({n, k});
  for (int32_t n : {1500, 2047, 2048, 5000, 65535, 100000, 1 << 20})
    for (int32_t k : {0, 1, 2, 4, 8, n / 2, n - 1000, n - 1}) table.push_back({n, k});
  for (int32_t n : {INT32_MAX, INT32_MAX - 1, 1 << 30, (1 << 30) + 7})
    for (int32_t back : {0, 1, 2, 3, 17, 30, 1000, 1 << 20}) table.push_back({n, n - back});
  for (const auto& [n, k] : table)
    ASSERT_EQ(noOfCombination(n, k), literalNoOfCombination(n, k)) << "C(" << n << ", " << k << ")";
}

// What the literal loop takes seconds for: its product overflows long before
// the end, so the coefficient of a huge maxTransSize is the minimum.
TEST(Bounds, NoOfCombinationOfAHugeNIsTheMinimum) {
  for (int32_t k = 1; k <= 8; ++k) EXPECT_EQ(noOfCombination(INT32_MAX, k), INT32_MIN) << k;
  EXPECT_EQ(calculateOptimalObser(INT32_MAX, 1, kSigma, 0.05), INT32_MIN);
}

TEST(Bounds, Maximum) {
  EXPECT_EQ(maximum(5, 5), 5);
  EXPECT_EQ(maximum(-1, 3), 3);
  EXPECT_EQ(maximum(3, -1), 3);
  EXPECT_EQ(maximum(1000, INT32_MIN), 1000);
}

TEST(Bounds, RunningErrorOfOneSupport) {
  const double e = calculateRunningError(0.05, 0.1, 999);
  EXPECT_NEAR(e, std::sqrt(0.1 * std::log(20.0) / 1000), 1e-15);
  EXPECT_EQ(fixed6(e), "0.017308");
  EXPECT_EQ(fixed6(calculateRunningError(0.05, kSigma, 999)), "0.017308");
}

TEST(Bounds, RunningErrorOfZeroSupportIsZero) {
  EXPECT_EQ(calculateRunningError(0.0, kSigma, 999), 0.0);
  EXPECT_EQ(fixed6(calculateRunningError(0.0, kSigma, 0)), "0.000000");
}

TEST(Bounds, OptimalObservationOfOneSupport) {
  EXPECT_EQ(calculateOptimalObser(10, 2, 0.1, 0.05), 2280);
  EXPECT_EQ(calculateOptimalObser(10, 2, kSigma, 0.05), 2280);
}

TEST(Bounds, OptimalObservationOutOfRange) {
  // s = 0 divides by zero: +infinity converts to the minimum.
  EXPECT_EQ(calculateOptimalObser(10, 2, kSigma, 0.0), INT32_MIN);
  // C(34, 17) does not fit in 32 bits.
  EXPECT_EQ(calculateOptimalObser(34, 17, kSigma, 0.05), INT32_MIN);
}

// The threshold chains built from these routines by the pruning and the cut.
TEST(Bounds, ThresholdChains) {
  // 1000 transactions read, K-th count 50: support 0.05, threshold 16.
  double support = 50.0 / 1000;
  double err = calculateRunningError(support, kSigma, 999);
  EXPECT_EQ(roundUp((support - 2 * err) * 1000), 16);
  // K-th count 5: the value is -5.9467..., which rounds to -4, not -5.
  support = 5.0 / 1000;
  err = calculateRunningError(support, kSigma, 999);
  EXPECT_NEAR((support - 2 * err) * 1000, -5.9467, 1e-4);
  EXPECT_EQ(roundUp((support - 2 * err) * 1000), -4);
  // The cut over a batch of 1000 with a (K+D)-th count of 60: 22.0986... -> 23.
  const double x = 60.0 / 1000;
  err = calculateRunningError(x, kSigma, 1000);
  EXPECT_NEAR(err, 0.018951, 1e-6);
  EXPECT_EQ(roundUp((x - 2 * err) * 1000), 23);
}

}  // namespace
}  // namespace skarnel
