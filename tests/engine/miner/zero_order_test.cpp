// The order the literal descending sort leaves the zero keys' companions in,
// followed by ZeroOrder, against q_sortD on the whole array.
#include "engine/miner/zero_order.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/miner/cond_sort.h"
#include "engine/sorting.h"

namespace skarnel {
namespace {

using Ints = std::vector<int32_t>;

// Every companion of the literal sort of `key` (companions 0..n-1 at the
// start) against sortDescendingWithZeros.
void expectLiteralOrder(const Ints& key, const std::string& where) {
  const auto n = static_cast<int32_t>(key.size());
  std::unordered_map<int32_t, KeyAndCompanion> held;
  for (int32_t x = 0; x < n; ++x)
    if (key[x] != 0) held[x] = {key[x], x};
  Ints fullKey = key;
  Ints fullComp(key.size());
  for (int32_t x = 0; x < n; ++x) fullComp[x] = x;
  q_sortD(fullKey.data(), fullComp.data(), 0, n - 1, n);

  const auto h = static_cast<int32_t>(held.size());
  const SortedWithZeros sorted = sortDescendingWithZeros(n, held);
  ASSERT_EQ(sorted.nonZero.size(), static_cast<size_t>(h)) << where;
  for (int32_t k = 0; k < h; ++k) {
    ASSERT_EQ(sorted.nonZero[k].key, fullKey[k]) << where << ", position " << k;
    ASSERT_EQ(sorted.nonZero[k].companion, fullComp[k]) << where << ", position " << k;
  }
  Ints zeros;
  sorted.zeros.forEachFrom(h, [&](int32_t id) { zeros.push_back(id); });
  ASSERT_EQ(zeros, Ints(fullComp.begin() + h, fullComp.end())) << where;
  // Read from any position, the non-zero keys' companions too.
  const int32_t from = h / 2;
  Ints all;
  sorted.zeros.forEachFrom(from, [&](int32_t id) { all.push_back(id); });
  ASSERT_EQ(all, Ints(fullComp.begin() + from, fullComp.end())) << where << ", from " << from;
}

// Zeros alone (the fixed permutation of a part the sort leaves), for every
// length up to a few thousand.
TEST(ZeroOrder, AllZerosMatchTheLiteralSort) {
  for (int32_t n = 1; n <= 3000; n += (n < 200 ? 1 : 37))
    expectLiteralOrder(Ints(static_cast<size_t>(n), 0), "all zero, n " + std::to_string(n));
}

// Random sizes and mixes: few keys in many zeros (the first pass under many
// declared items), dense mixes, keys in a prefix only, equal keys.
TEST(ZeroOrder, RandomMixesMatchTheLiteralSort) {
  std::mt19937 rng(2512);
  for (int round = 0; round < 3000; ++round) {
    const auto n = static_cast<int32_t>(1 + rng() % (round % 20 == 0 ? 30000 : 500));
    const int32_t live = 1 + static_cast<int32_t>(rng() % n);  // positions live.. stay 0
    const int32_t percent = static_cast<int32_t>(rng() % (round % 3 == 0 ? 100 : 5)) + 1;
    const int32_t maxKey = 1 + static_cast<int32_t>(rng() % 9);
    Ints key(static_cast<size_t>(n), 0);
    for (int32_t x = 0; x < live; ++x)
      if (static_cast<int32_t>(rng() % 100) < percent) key[x] = 1 + static_cast<int32_t>(rng() % maxKey);
    expectLiteralOrder(key, "round " + std::to_string(round) + ", n " + std::to_string(n));
  }
}

// Shapes where the zero pivots decide the course: a key alone at either end
// or in the pivot's place, keys at both ends, every other position.
TEST(ZeroOrder, ShapesMatchTheLiteralSort) {
  struct Shape {
    const char* name;
    std::function<bool(int32_t x, int32_t n)> nonZero;
  };
  const std::vector<Shape> shapes = {
      {"one key at the top", [](int32_t x, int32_t n) { return x == n - 1; }},
      {"one key at the bottom", [](int32_t x, int32_t) { return x == 0; }},
      {"one key in the middle", [](int32_t x, int32_t n) { return x == n / 2; }},
      {"both ends only", [](int32_t x, int32_t n) { return x < 3 || x >= n - 3; }},
      {"every other", [](int32_t x, int32_t) { return x % 2 == 1; }},
      {"every 64th", [](int32_t x, int32_t) { return x % 64 == 63; }},
  };
  for (const Shape& shape : shapes) {
    for (const int32_t n : {2, 3, 7, 64, 65, 130, 1000, 4099, 70000}) {
      for (const int32_t maxKey : {1, 5}) {
        Ints key(static_cast<size_t>(n), 0);
        for (int32_t x = 0; x < n; ++x)
          if (shape.nonZero(x, n)) key[x] = 1 + (x * 7 + n) % maxKey;
        expectLiteralOrder(
            key, std::string(shape.name) + ", n " + std::to_string(n) + ", max key " + std::to_string(maxKey));
      }
    }
  }
}

}  // namespace
}  // namespace skarnel
