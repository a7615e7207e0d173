#include "engine/miner/single_path.h"

#include <algorithm>

namespace skarnel {

namespace {

// Number of ways to choose m of n positions, or -1 beyond `cap`.
int64_t choose(int64_t n, int64_t m, int64_t cap) {
  int64_t w = 1;
  for (int64_t q = 1; q <= m; ++q) {
    w = w * (n - m + q) / q;  // exact: the product of q consecutive numbers divides by q!
    if (w > cap) return -1;
  }
  return w;
}

}  // namespace

SinglePathOffers::SinglePathOffers(int32_t realK, int32_t oldThreshold, Thresholds& thresholds,
                                   LargeItemsetLists& lists)
    : realK_(realK), oldThreshold_(oldThreshold), thresholds_(thresholds), lists_(lists) {
  const auto depths = static_cast<size_t>(std::max(realK, 0)) + 1;
  ext_.assign(depths, std::vector<int32_t>(depths, 0));
  listed_.assign(depths, std::vector<uint8_t>(depths, 0));
}

void SinglePathOffers::offerAll(const SinglePath& path, std::span<const int32_t> prefix, int32_t d) {
  if (d >= realK_) return;
  std::copy(prefix.begin(), prefix.end(), ext_[d].begin() + 1);
  std::fill(listed_[d].begin(), listed_[d].end(), 0);
  std::fill(listed_[d].begin() + std::max(d, 1), listed_[d].begin() + realK_, 1);
  combine(path, 0, d);
}

// A list counted whole at some node is not enumerated below it; every other
// list is enumerated as the literal recursion does, a run of equal counts at
// a time: the offers of one depth go to list d alone, and what decides the
// deeper ones reads only their own lists, so offering a run at once and then
// descending into each of its items leaves every list the same entries.
void SinglePathOffers::combine(const SinglePath& path, int32_t start, int32_t d) {
  const auto end = static_cast<int32_t>(path.items.size());
  if (d >= realK_ || start == end) return;
  std::vector<uint8_t>& listed = listed_[d];
  for (int32_t dl = d + 1; dl < realK_; ++dl)
    if (listed[dl] != 0 && countGroup(path, start, dl - d + 1, dl)) listed[dl] = 0;
  const bool deeper = d + 1 < realK_;
  for (int32_t i = start, j = start; i < end; i = j) {
    const int32_t c = path.counts[i];
    // Counts do not rise down a path and thresholds only rise: once neither
    // this list nor any deeper one can take c, nothing further can pass.
    const bool here = listed[d] != 0 && c >= thresholds_.thresholdK[d];
    if (!here && c < deeperFloor(d)) return;
    j = path.runEnds[i];
    if (here) offerRun(path, i, j, d);
    for (int32_t k = i; deeper && k < j; ++k) {
      // Below item k nothing exceeds counts[k+1].
      if (k + 1 == end || path.counts[k + 1] < deeperFloor(d)) continue;
      ext_[d][0] = path.items[k];
      std::copy_n(ext_[d].begin(), d + 1, ext_[d + 1].begin() + 1);
      listed_[d + 1] = listed;
      combine(path, k + 1, d + 1);
    }
  }
}

// The subsets whose lowest position is j number C(j - start, r - 1); their
// count is counts[j]. Entered one by one, each that reaches the threshold of
// its moment is entered; thresholds only rise, so those below the present
// one never are. When every other one is at or above c, the lowest of them,
// and the limit-th count stays at or below c even with all of them entered,
// no threshold rise among them turns one away: then all are entered,
// whatever their order, and the list ends the same as one by one (unless it
// stores them, whose order it keeps).
bool SinglePathOffers::countGroup(const SinglePath& path, int32_t start, int32_t r, int32_t dl) {
  const auto end = static_cast<int32_t>(path.items.size());
  const LargeItemsetList& list = lists_.list(dl);
  int32_t j = start + r - 1;
  while (j < end && path.counts[j] >= oldThreshold_) ++j;  // never offered
  const int32_t t = thresholds_.thresholdK[dl];
  if (j >= end || path.counts[j] < t) return true;  // none can be entered
  if (list.stores(path.counts[j])) return false;
  const int64_t cap = INT32_MAX - int64_t{list.numLarge()};
  int64_t w = choose(j - start, r - 1, cap);
  if (w < 0) return false;
  group_.clear();
  int64_t total = 0;
  for (; j < end && path.counts[j] >= t; ++j) {
    if (group_.empty() || group_.back().first != path.counts[j]) group_.emplace_back(path.counts[j], 0);
    group_.back().second += w;
    total += w;
    if (total > cap) return false;
    const int64_t n = j - start;  // C(n + 1, r - 1) from C(n, r - 1)
    w = w * (n + 1) / (n + 2 - r);
  }
  const auto [lowest, atLowest] = group_.back();
  if (!list.limitStaysAtOrBelow(lowest, total - atLowest)) return false;
  for (const auto& [count, n] : group_) lists_.addCountedToLargeList(count, n, dl, thresholds_);
  return true;
}

void SinglePathOffers::offerRun(const SinglePath& path, int32_t from, int32_t to, int32_t d) {
  const int32_t count = path.counts[from];
  if (d >= 1 && count < oldThreshold_ && count >= thresholds_.thresholdK[d])
    lists_.addRunToLargeList(path.items.subspan(static_cast<size_t>(from), static_cast<size_t>(to - from)),
                             std::span<const int32_t>(ext_[d]).first(static_cast<size_t>(d) + 1), count, d,
                             thresholds_);
}

int32_t SinglePathOffers::deeperFloor(int32_t d) const {
  int32_t floor = INT32_MAX;
  for (int32_t dl = d + 1; dl < realK_; ++dl)
    if (listed_[d][dl] != 0) floor = std::min(floor, thresholds_.thresholdK[dl]);
  return floor;
}

}  // namespace skarnel
