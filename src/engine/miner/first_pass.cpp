#include "engine/miner/first_pass.h"

#include <algorithm>
#include <bit>
#include <numeric>
#include <unordered_map>
#include <utility>

#include "engine/miner/cond_sort.h"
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

int32_t FirstPass::rankOfItem(int32_t id) const {
  if (!rankOf.empty()) return rankOf[id];
  auto it = std::lower_bound(sparseIds.begin(), sparseIds.end(), id);
  return it != sparseIds.end() && *it == id ? sparseRanks[static_cast<size_t>(it - sparseIds.begin())] : kNoRank;
}

int32_t FirstPass::supportOf(int32_t id) const {
  const int32_t r = rankOfItem(id);
  return r == kNoRank ? 0 : support1[r];
}

int32_t heldSizeOneResults(const FirstPass& pass, int32_t floor) {
  const auto held = static_cast<int32_t>(pass.support1.size());
  int32_t r = 0;  // supports fall with the rank: the results lead
  while (r < pass.numLarge0 && r < held && pass.support1[r] >= floor) ++r;
  return r;
}

int64_t sizeOneResultCount(const FirstPass& pass, int32_t floor) {
  const int32_t r = heldSizeOneResults(pass, floor);
  const auto held = static_cast<int32_t>(pass.support1.size());
  if (r < held || floor > 0 || pass.zeroItems.size() == 0) return r;
  return std::min(pass.numLarge0, pass.zeroItems.size());
}

namespace {

// Lengths and realK, with the length tallies in p.limit (`slots` entries).
void tallyLengths(const TransactionBlock& range, int32_t expectedK, size_t slots, FirstPass& p) {
  p.limit.assign(slots, 0);
  int32_t longest = range.longestBefore;
  for (int32_t t = 0; t < range.size(); ++t) {
    const auto length = static_cast<int32_t>(range[t].size());
    longest = std::max(longest, length);
    ++p.limit[length - 1];
  }
  p.realK = expectedK;
  if (longest < expectedK || expectedK <= 0) p.realK = longest;
}

// numLarge0 and headerTableSize from the sorted supports (n ranks held, the
// others of the numItem supports 0).
void countRanks(FirstPass& p, int32_t N, int32_t n, int32_t numItem) {
  if (N > n) {  // rank N-1 holds a zero support, and every zero ties with it
    p.numLarge0 = numItem;
    p.headerTableSize = n;
    return;
  }
  int32_t r = N;
  while (r < n && p.support1[r] == p.support1[N - 1]) ++r;
  p.numLarge0 = r;
  int32_t h = n;
  while (h > 0 && p.support1[h - 1] <= 0) --h;
  p.headerTableSize = h;
}

void densePass(const TransactionBlock& range, int32_t numItem, FirstPass& p) {
  p.support1.assign(static_cast<size_t>(numItem), 0);
  p.largeItem1.resize(static_cast<size_t>(numItem));
  std::iota(p.largeItem1.begin(), p.largeItem1.end(), 0);
  for (int32_t id : range.items) ++p.support1[id];
  q_sortD(p.support1.data(), p.largeItem1.data(), 0, numItem - 1, numItem);
  p.rankOf.resize(static_cast<size_t>(numItem));
  for (int32_t rank = 0; rank < numItem; ++rank) p.rankOf[p.largeItem1[rank]] = rank;
}

// The supports of the items that occur, by id.
std::unordered_map<int32_t, KeyAndCompanion> occurring(const TransactionBlock& range) {
  std::unordered_map<int32_t, KeyAndCompanion> supports;
  for (int32_t id : range.items) {
    KeyAndCompanion& kc = supports[id];
    kc.companion = id;
    ++kc.key;
  }
  return supports;
}

// The ranks of the occurring items; with `zeros`, the order of the others too.
void sparsePass(int32_t numItem, std::unordered_map<int32_t, KeyAndCompanion> supports, bool zeros, FirstPass& p) {
  std::vector<KeyAndCompanion> sorted;
  if (zeros) {
    SortedWithZeros withZeros = sortDescendingWithZeros(numItem, std::move(supports));
    sorted = std::move(withZeros.nonZero);
    p.zeroItems = std::move(withZeros.zeros);
  } else {
    sorted = sortNonZeroDescending(numItem, std::move(supports));
  }
  std::vector<std::pair<int32_t, int32_t>> byId;
  byId.reserve(sorted.size());
  for (const KeyAndCompanion& kc : sorted) {
    byId.emplace_back(kc.companion, static_cast<int32_t>(p.support1.size()));
    p.support1.push_back(kc.key);
    p.largeItem1.push_back(kc.companion);
  }
  std::sort(byId.begin(), byId.end());
  for (const auto& [id, rank] : byId) {
    p.sparseIds.push_back(id);
    p.sparseRanks.push_back(rank);
  }
}

}  // namespace

int32_t denseFirstPassLimit(const TransactionBlock& range) {
  const int64_t byRange = kDenseItemsPerOccurrence * static_cast<int64_t>(range.items.size());
  return static_cast<int32_t>(std::clamp<int64_t>(byRange, kMinDenseFirstPassItems, kDenseFirstPassItems));
}

FirstPass pass1(const TransactionBlock& range, int32_t N, int32_t expectedK, int32_t numItem, int32_t denseUpTo,
                int32_t sizeOneFloor) {
  FirstPass p;
  if (numItem > denseUpTo) {
    // Fewer items occur than N: every zero support is a size-1 result,
    // whose order the pass follows when the caller reads it.
    std::unordered_map<int32_t, KeyAndCompanion> supports = occurring(range);
    const bool zeros = static_cast<int64_t>(supports.size()) < N && sizeOneFloor < 1;
    tallyLengths(range, expectedK, static_cast<size_t>(std::max(range.longestThrough(), 1)), p);
    sparsePass(numItem, std::move(supports), zeros, p);
    countRanks(p, N, static_cast<int32_t>(p.support1.size()), numItem);
    findLimit(p, N);
    return p;
  }
  tallyLengths(range, expectedK, static_cast<size_t>(numItem), p);
  densePass(range, numItem, p);
  countRanks(p, N, numItem, numItem);
  findLimit(p, N);
  return p;
}

namespace {

// A bitmap read of up to this many words per rank beats a comparison sort
// (measured: at two words per rank, a sparse window lost).
constexpr size_t kBitmapWordsPerRank = 1;
constexpr int32_t kWordBits = 64;

// Marks the ranks in `bits` and reads them back in ascending order, clearing
// each word it reads.
void bitmapSort(std::vector<int32_t>& ranks, size_t words, std::vector<uint64_t>& bits) {
  if (bits.size() < words) bits.resize(words, 0);
  for (int32_t r : ranks) bits[static_cast<size_t>(r / kWordBits)] |= uint64_t{1} << (r % kWordBits);
  size_t k = 0;
  for (size_t w = 0; w < words; ++w) {
    for (uint64_t word = bits[w]; word != 0; word &= word - 1)
      ranks[k++] = static_cast<int32_t>(w) * kWordBits + std::countr_zero(word);
    bits[w] = 0;
  }
}

}  // namespace

void sortDistinctRanks(std::vector<int32_t>& ranks, int32_t bound, std::vector<uint64_t>& bits) {
  const auto words = static_cast<size_t>((bound + kWordBits - 1) / kWordBits);
  if (words <= kBitmapWordsPerRank * ranks.size())
    bitmapSort(ranks, words, bits);
  else
    std::sort(ranks.begin(), ranks.end());
}

FPTree buildTree(const TransactionBlock& range, const FirstPass& pass) {
  return buildTree(range, pass, pass.headerTableSize);
}

FPTree buildTree(const TransactionBlock& range, const FirstPass& pass, int32_t rankLimit) {
  FPTree tree(pass.headerTableSize);
  tree.reserve(range.items.size() + 1);
  std::vector<int32_t> ranks;
  std::vector<int32_t> items;
  std::vector<uint64_t> bits;
  for (int32_t t = 0; t < range.size(); ++t) {
    ranks.clear();
    forEachRank(pass, range[t], [&](int32_t r, int32_t) {
      if (r < rankLimit) ranks.push_back(r);
    });
    // The ranks of one transaction are distinct, so any sort gives the order
    // of the ascending placing quicksort.
    sortDistinctRanks(ranks, rankLimit, bits);
    items.clear();
    for (int32_t r : ranks) items.push_back(pass.largeItem1[r]);
    tree.insert_tree(items, ranks, 1);
  }
  return tree;
}

}  // namespace skarnel
