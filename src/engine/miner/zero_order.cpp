/*
 * Keeps a permutation of 0..n-1 as runs of evenly stepping values, keyed by first position, so
 * that blocks are swapped run by run. Low ranges gather through passedZeros until passedRounds
 * trades them, mirrored, with one high block of the same total length; exchange makes both calls
 * for a single pair.
 */
#include "engine/miner/zero_order.h"

#include <algorithm>
#include <iterator>

namespace skarnel {

ZeroOrder::ZeroOrder(int32_t n) : n_(n) {
  if (n > 0) runs_.emplace(0, Run{n, 0, 1});
}

// Makes a run start at `at`; the ends 0 and n_ need no cut. Run {10, 0, 1} cut at 4 leaves {4, 0,
// 1} and {6, 4, 1}.
void ZeroOrder::split(int32_t at) {
  if (at <= 0 || at >= n_) return;
  auto it = std::prev(runs_.upper_bound(at));
  if (it->first == at) return;
  Run& run = it->second;
  const int32_t offset = at - it->first;
  runs_.emplace_hint(std::next(it), at, Run{run.length - offset, run.value + run.step * offset, run.step});
  run.length = offset;
}

// Appends the runs of positions first..first+count-1 to `into`.
// REQUIRES: runs start at first and at first + count.
void ZeroOrder::read(int32_t first, int32_t count, Pieces& into) {
  for (auto it = runs_.find(first); it != runs_.end() && it->first < first + count; ++it) into.push_back(it->second);
}

// Replaces the runs of first..first+count-1 by the next `count` companions
// of `pieces`, from pieces[piece] at `offset` on (both advanced).
// REQUIRES: runs start at first and at first + count.
void ZeroOrder::write(int32_t first, const ZeroOrder::Pieces& pieces, size_t& piece, int32_t& offset, int32_t count) {
  runs_.erase(runs_.find(first), runs_.lower_bound(first + count));
  for (int32_t at = first; at < first + count;) {
    const Run& from = pieces[piece];
    const int32_t take = std::min(from.length - offset, first + count - at);
    runs_.emplace(at, Run{take, from.value + from.step * offset, from.step});
    at += take;
    offset += take;
    if (offset == from.length) {
      ++piece;
      offset = 0;
    }
  }
}

void ZeroOrder::exchange(int32_t a, int32_t b) {
  if (a == b) return;
  passedZeros(std::min(a, b), 1);
  passedRounds(std::max(a, b) + 1, 1);
}

void ZeroOrder::passedZeros(int32_t first, int32_t count) {
  if (!lows_.empty() && lows_.back().first + lows_.back().second == first)
    lows_.back().second += count;
  else
    lows_.emplace_back(first, count);
}

// With n = 10, low range 0..2, high = 10 and count = 3, positions 0, 1, 2 get 9, 8, 7 and
// positions 7, 8, 9 get 2, 1, 0.
void ZeroOrder::passedRounds(int32_t high, int32_t count) {
  const int32_t highFirst = high - count;
  for (const auto& [first, length] : lows_) {
    split(first);
    split(first + length);
  }
  split(highFirst);
  split(high);
  // Both sides are copied out before either is written, as write erases the runs it replaces.
  Pieces lowPieces;
  for (const auto& [first, length] : lows_) read(first, length, lowPieces);
  Pieces highPieces;
  read(highFirst, count, highPieces);
  auto reverse = [](Pieces& pieces) {
    std::reverse(pieces.begin(), pieces.end());
    for (Run& r : pieces) {
      // The last value becomes the first: {3, 7, 1} turns into {3, 9, -1}.
      r.value += r.step * (r.length - 1);
      r.step = -r.step;
    }
  };
  reverse(lowPieces);
  reverse(highPieces);
  size_t piece = 0;
  int32_t offset = 0;
  // The cursor carries over between low ranges, since one high run may span several.
  for (const auto& [first, length] : lows_) write(first, highPieces, piece, offset, length);
  piece = 0;
  offset = 0;
  write(highFirst, lowPieces, piece, offset, count);
  lows_.clear();
}

void ZeroOrder::zeroPart(int32_t first, int32_t last) { zeroParts_.emplace(first, last); }

}  // namespace skarnel
