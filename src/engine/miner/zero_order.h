// Where the descending placing quicksort (q_sortD) leaves the companions of
// the zero keys of an array whose keys are mostly 0 (a first pass over a few
// transactions under millions of declared items), held in memory that
// follows the exchanges the sort makes, not the array's length.
//
// The companions start as the positions 0..n-1. The sort's exchanges are
// followed as runs of consecutive companions (step +1 or -1); the rounds of a
// zero pivot that exchange two zeros (which the sparse sort jumps over) are
// one block exchange; and a part of the recursion that holds only zeros,
// which the sparse sort leaves as it is, is permuted by the literal sort in
// a fixed way that depends on its length alone: its interior reversed, its
// first position exchanged with the middle one, then each half the same.
// That order is generated while the companions are read.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

namespace skarnel {

class ZeroOrder {
 public:
  ZeroOrder() = default;
  // Companions 0..n-1 at positions 0..n-1.
  explicit ZeroOrder(int32_t n);

  // While the sort runs: positions a and b trade companions.
  void exchange(int32_t a, int32_t b);
  // Jumped rounds of a zero pivot: the `count` positions given by
  // passedZeros (runs in ascending order, all below high - count) are
  // exchanged, the k-th of them with position high - 1 - k.
  void passedZeros(int32_t first, int32_t count);
  void passedRounds(int32_t high, int32_t count);
  // The part first..last (first < last) holds only zeros and the sort
  // leaves it: the literal sort permutes it in the fixed way.
  void zeroPart(int32_t first, int32_t last);

  // After the sort: fn(companion) for every position from `from` to n-1 in
  // order, as the literal sort leaves it. REQUIRES: from <= n.
  template <class Fn>
  void forEachFrom(int32_t from, Fn&& fn) const;

  int32_t size() const { return n_; }

 private:
  struct Run {
    int32_t length = 0;
    int32_t value = 0;  // companion at the run's first position
    int32_t step = 1;   // +1 or -1
  };
  using Pieces = std::vector<Run>;

  // An affine map of positions x -> offset + step * x, but for position 0
  // when `pinned`: it goes to `zeroTo`.
  struct PartMap {
    int32_t offset = 0;
    int32_t step = 1;
    bool pinned = false;
    int32_t zeroTo = 0;
    int32_t operator()(int32_t x) const { return pinned && x == 0 ? zeroTo : offset + step * x; }
  };
  // emit(map(source)) for the positions of a part of `length` zeros in the
  // order the literal sort leaves them, source being the position each
  // element held in the part before.
  template <class Emit>
  static void emitZeroPart(int32_t length, const PartMap& map, Emit& emit);

  void split(int32_t at);
  void read(int32_t first, int32_t count, Pieces& into);
  void write(int32_t first, const Pieces& pieces, size_t& piece, int32_t& offset, int32_t count);

  int32_t n_ = 0;
  std::map<int32_t, Run> runs_;                    // by first position; they cover 0..n-1
  std::vector<std::pair<int32_t, int32_t>> lows_;  // passedZeros so far (first, count)
  std::map<int32_t, int32_t> zeroParts_;           // first -> last
};

template <class Fn>
void ZeroOrder::forEachFrom(int32_t from, Fn&& fn) const {
  std::vector<int32_t> firsts;  // the runs by first position, for a binary search
  std::vector<Run> runs;
  firsts.reserve(runs_.size());
  runs.reserve(runs_.size());
  for (const auto& [first, run] : runs_) {
    firsts.push_back(first);
    runs.push_back(run);
  }
  // The run of the last look-up is tried first: the positions read one after
  // the other mostly lie in the same run.
  size_t k = 0;
  auto companionAt = [&](int32_t position) {
    if (position < firsts[k] || (k + 1 < firsts.size() && position >= firsts[k + 1]))
      k = static_cast<size_t>(std::upper_bound(firsts.begin(), firsts.end(), position) - firsts.begin() - 1);
    return runs[k].value + runs[k].step * (position - firsts[k]);
  };
  int32_t p = 0;  // the next position whose companion is due
  auto emitFrom = [&](int32_t source) {
    if (p++ >= from) fn(companionAt(source));
  };
  for (const auto& [first, last] : zeroParts_) {
    if (last < from) {
      p = last + 1;
      continue;
    }
    for (p = std::max(p, std::min(from, first)); p < first;) emitFrom(p);
    emitZeroPart(last - first + 1, PartMap{first, 1, false, 0}, emitFrom);
  }
  for (p = std::max(p, from); p < n_;) emitFrom(p);
}

// A partition of `length` zeros under the pivot at 0 exchanges positions k
// and length - k while k < length - k (the interior reversed), then the pivot
// with j = (length - 1) / 2; the ranges 0..j-1 and j+1.. follow. So position
// q after it held length - q before, but for q = j (from 0) and q = 0 (from
// length - j): the lower part's map is the reversal with its position 0
// pinned, the upper part's a reversal alone.
template <class Emit>
void ZeroOrder::emitZeroPart(int32_t length, const PartMap& map, Emit& emit) {
  if (length <= 0) return;
  if (length == 1) {
    emit(map(0));
    return;
  }
  const int32_t j = (length - 1) / 2;
  const int32_t reversed = map.offset + map.step * length;  // map(length - q) = reversed - step * q
  emitZeroPart(j, PartMap{reversed, -map.step, true, map(length - j)}, emit);
  emit(map(0));
  emitZeroPart(length - j - 1, PartMap{reversed - map.step * (j + 1), -map.step, false, 0}, emit);
}

}  // namespace skarnel
