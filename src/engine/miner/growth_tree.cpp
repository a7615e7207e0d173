#include "engine/miner/growth_tree.h"

#include <algorithm>
#include <functional>
#include <span>
#include <vector>

#include "engine/base/hashing.h"

namespace skarnel {

namespace {

// Keeps the `width` lowest ranks of one transaction in low[0..width-1],
// ascending, by insertion: a rank above them (the most) costs one
// comparison. REQUIRES: the transaction has at least `width` items.
void keepLowest(const FirstPass& pass, std::span<const int32_t> items, size_t width, int32_t* low) {
  size_t held = 0;
  forEachRank(pass, items, [&](int32_t r, int32_t) {
    if (held == width && r >= low[width - 1]) return;
    size_t at = held < width ? held++ : width - 1;  // the slot it fills, then moves down from
    for (; at > 0 && low[at - 1] > r; --at) low[at] = low[at - 1];
    low[at] = r;
  });
}

// The `k` lowest ranks of every `step`-th transaction (from the first) of at
// least k items, ascending, k per transaction one after the other.
std::vector<int32_t> lowestRanks(const TransactionBlock& range, const FirstPass& pass, int32_t k, int32_t step) {
  const auto width = static_cast<size_t>(k);
  std::vector<int32_t> lowest(static_cast<size_t>(range.size() / step + 1) * width);
  size_t held = 0;
  for (int32_t t = 0; t < range.size(); t += step) {
    const std::span<const int32_t> items = range[t];
    if (items.size() < width) continue;
    keepLowest(pass, items, width, lowest.data() + held);
    held += width;
  }
  lowest.resize(held);
  return lowest;
}

// The cell of a group of ranks in a table of `mask` + 1 cells.
size_t cellOf(std::span<const int32_t> ranks, size_t mask) {
  uint64_t h = kIdHashSeed;
  for (int32_t r : ranks) h = mixId(h, r);
  return static_cast<size_t>((h * kIdHashSeed) >> 32) & mask;
}

bool sameRanks(std::span<const int32_t> a, std::span<const int32_t> b) {
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i]) return false;
  return true;
}

// How many times each distinct group of `k` ranks occurs in `lowest`
// (groups of k one after the other), in no particular order.
std::vector<int32_t> groupCounts(const std::vector<int32_t>& lowest, int32_t k) {
  const auto width = static_cast<size_t>(k);
  const auto groups = static_cast<uint32_t>(lowest.size() / width);
  auto group = [&](uint32_t g) { return std::span<const int32_t>(lowest).subspan(g * width, width); };
  size_t cells = 1;
  while (cells < kCellsPerEntry * groups) cells *= 2;
  struct Cell {
    uint32_t first = UINT32_MAX;  // the first group of its ranks; UINT32_MAX: free
    int32_t count = 0;
  };
  std::vector<Cell> table(cells);
  for (uint32_t g = 0; g < groups; ++g) {
    const std::span<const int32_t> ranks = group(g);
    size_t at = cellOf(ranks, cells - 1);
    while (table[at].first != UINT32_MAX && !sameRanks(group(table[at].first), ranks)) at = (at + 1) & (cells - 1);
    if (table[at].first == UINT32_MAX) table[at].first = g;
    ++table[at].count;
  }
  std::vector<int32_t> counts;
  for (const Cell& c : table)
    if (c.first != UINT32_MAX) counts.push_back(c.count);
  return counts;
}

// The n-th largest of `counts`; 0 when there are fewer than n.
int32_t nthLargest(std::vector<int32_t> counts, int32_t n) {
  if (static_cast<int32_t>(counts.size()) < n) return 0;
  const auto nth = counts.begin() + (n - 1);
  std::nth_element(counts.begin(), nth, counts.end(), std::greater<>());
  return *nth;
}

// The n-th largest count of the groups of realK lowest ranks among every
// `step`-th transaction; 0 when there are fewer than n groups. Flattened:
// the scan of every item of the range is its cost, and with groupCounts
// shared by the count from rank bits the compiler no longer inlines it.
[[gnu::flatten]] int32_t nthGroupCount(const TransactionBlock& range, const FirstPass& pass, int32_t n, int32_t step) {
  return nthLargest(groupCounts(lowestRanks(range, pass, pass.realK, step), pass.realK), n);
}

}  // namespace

int32_t startingThreshold(const TransactionBlock& range, const FirstPass& pass, int32_t N) {
  if (pass.realK < 2) return 1;
  // A node at depth realK of the main tree is a group of transactions whose
  // realK lowest ranks agree; its count is the size of the group.
  return std::max(nthGroupCount(range, pass, N, 1), 1);
}

int32_t startingThreshold(const RankBits& bits, int32_t realK, int32_t N) {
  if (realK < 2) return 1;
  return std::max(nthLargest(groupCounts(bits.lowestRanks(realK), realK), N), 1);
}

bool cutLikelyPays(const TransactionBlock& range, const FirstPass& pass, int32_t N) {
  if (pass.realK < 2) return false;
  const int32_t sampled = (N + kCutSampleStep - 1) / kCutSampleStep;
  const int32_t guess = kCutSampleStep * nthGroupCount(range, pass, sampled, kCutSampleStep);
  int64_t dropped = 0;  // occurrences of the items below half the guess
  for (int32_t r = ranksReaching(pass, guess / 2); r < pass.headerTableSize; ++r) dropped += pass.support1[r];
  return dropped * kCutShare >= static_cast<int64_t>(range.items.size());
}

int32_t ranksReaching(const FirstPass& pass, int32_t threshold) {
  const auto held = pass.support1.begin() + pass.headerTableSize;
  return static_cast<int32_t>(
      std::partition_point(pass.support1.begin(), held, [&](int32_t s) { return s >= threshold; }) -
      pass.support1.begin());
}

FPTree growthTree(const TransactionBlock& range, const FirstPass& pass, int32_t t0) {
  const int32_t kept = ranksReaching(pass, t0);
  if (kept == pass.headerTableSize) return buildTree(range, pass);
  FPTree cut = buildTree(range, pass, kept);
  if (cut.singlePath()) return buildTree(range, pass);  // the whole tree may branch
  return cut;
}

}  // namespace skarnel
