#include "engine/miner/first_pass.h"

#include <algorithm>
#include <numeric>

#include "engine/sorting.h"

namespace skarnel {

namespace {

// Largest n for which n! fits a signed 32-bit integer: the products are exact.
constexpr int32_t kExactFactorialMax = 12;

// C(n, k), saturated at INT32_MAX.
int32_t saturatedBinomial(int32_t n, int32_t k) {
  if (k < 0 || k > n) return 0;
  k = std::min(k, n - k);
  int64_t c = 1;
  for (int32_t i = 1; i <= k; ++i) {
    c = c * (n - k + i) / i;  // C(n-k+i, i): exact, and rises with i
    if (c > INT32_MAX) return INT32_MAX;
  }
  return static_cast<int32_t>(c);
}

}  // namespace

int32_t findCombination(int32_t n, int32_t k) {
  if (n > kExactFactorialMax) return saturatedBinomial(n, k);
  int32_t numerator = 1;
  for (int32_t f = n; f > n - k; --f) numerator *= f;
  int32_t denominator = 1;
  for (int32_t f = k; f > 1; --f) denominator *= f;
  return numerator / denominator;
}

void findLimit(FirstPass& pass, int32_t N) {
  for (int32_t i = 1; i < pass.realK; ++i) {
    int64_t sum = pass.limit[i];
    for (int32_t j = i + 1; j < pass.realK; ++j) sum += findCombination(j, i);
    pass.limit[i] = static_cast<int32_t>(std::min<int64_t>(sum, N));
  }
}

FirstPass pass1(const TransactionBlock& range, int32_t N, int32_t expectedK, int32_t numItem) {
  FirstPass p;
  p.support1.assign(static_cast<size_t>(numItem), 0);
  p.largeItem1.resize(static_cast<size_t>(numItem));
  std::iota(p.largeItem1.begin(), p.largeItem1.end(), 0);
  p.limit.assign(static_cast<size_t>(numItem), 0);

  int32_t longest = range.longestBefore;
  for (int32_t t = 0; t < range.size(); ++t) {
    auto items = range[t];
    const auto length = static_cast<int32_t>(items.size());
    longest = std::max(longest, length);
    ++p.limit[length - 1];
    for (int32_t id : items) ++p.support1[id];
  }

  p.realK = expectedK;
  if (longest < expectedK || expectedK <= 0) p.realK = longest;

  q_sortD(p.support1.data(), p.largeItem1.data(), 0, numItem - 1, numItem);

  int32_t r = N;
  while (r < numItem && p.support1[r] == p.support1[N - 1]) ++r;
  p.numLarge0 = r;

  int32_t h = numItem;
  while (h > 0 && p.support1[h - 1] <= 0) --h;
  p.headerTableSize = h;

  p.rankOf.resize(static_cast<size_t>(numItem));
  for (int32_t rank = 0; rank < numItem; ++rank) p.rankOf[p.largeItem1[rank]] = rank;

  findLimit(p, N);
  return p;
}

FPTree buildTree(const TransactionBlock& range, const FirstPass& pass) {
  FPTree tree(pass.headerTableSize);
  tree.reserve(range.items.size() + 1);
  std::vector<int32_t> ranks;
  std::vector<int32_t> items;
  for (int32_t t = 0; t < range.size(); ++t) {
    ranks.clear();
    for (int32_t id : range[t]) ranks.push_back(pass.rankOf[id]);
    // The ranks of one transaction are distinct, so any sort gives the order
    // of the ascending placing quicksort.
    std::sort(ranks.begin(), ranks.end());
    items.clear();
    for (int32_t r : ranks) items.push_back(pass.largeItem1[r]);
    tree.insert_tree(items, ranks, 1);
  }
  return tree;
}

}  // namespace skarnel
