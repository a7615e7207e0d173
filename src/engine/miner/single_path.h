// The offers of a single-path tree: every subset of the path, each with the
// count of its lowest node, offered below the prefix of its depth.
//
// Taken one by one, the subsets of positions p1 < ... < pr of a path below a
// prefix of depth d go to list d + r - 1 in the order of their positions
// (first p1, then p2, ...), each entered when its count is below
// `oldThreshold` and reaches that list's threshold of the moment. The result
// here is the same, list by list (the entries, their order, every threshold
// rise), for less work: a run of equal counts is offered at once, and all
// the subsets of a list below one node are only counted when the list would
// store none of them and no threshold rise among them could turn one away
// (see SinglePathOffers::countGroup).
#pragma once

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "engine/miner/large_lists.h"
#include "engine/miner/thresholds.h"

namespace skarnel {

// A single path from the root down: its items, their counts (never rising)
// and, by position, the end of the run of equal counts holding it.
struct SinglePath {
  std::span<const int32_t> items;
  std::span<const int32_t> counts;
  std::span<const int32_t> runEnds;
};

class SinglePathOffers {
 public:
  // `realK`: no itemset of more items is offered; `oldThreshold`: counts at
  // or above it are never offered.
  SinglePathOffers(int32_t realK, int32_t oldThreshold, Thresholds& thresholds, LargeItemsetLists& lists);

  // Offers every subset of `path` of at most realK - d items, each followed
  // by `prefix` (d items, the newest first), to list d + its size - 1, as
  // above. REQUIRES: prefix.size() == d, 0 <= d.
  void offerAll(const SinglePath& path, std::span<const int32_t> prefix, int32_t d);

 private:
  // Subsets whose first position is at or after `start`, below the prefix
  // held in ext_[d][1..d].
  void combine(const SinglePath& path, int32_t start, int32_t d);
  // Counts, without enumerating them, the subsets of `r` positions from
  // `start` on, which go to list dl = d + r - 1; false (nothing entered) when
  // that could differ from entering them one by one: the list would store
  // one, or the threshold might rise above one of them before its turn.
  bool countGroup(const SinglePath& path, int32_t start, int32_t r, int32_t dl);
  // Offers items[from..to) (one count) each followed by the prefix of depth d.
  void offerRun(const SinglePath& path, int32_t from, int32_t to, int32_t d);
  // Smallest threshold of the lists deeper than d still enumerated at depth d.
  int32_t deeperFloor(int32_t d) const;

  int32_t realK_;
  int32_t oldThreshold_;
  Thresholds& thresholds_;
  LargeItemsetLists& lists_;
  std::vector<std::vector<int32_t>> ext_;           // by depth: the newest item, then the prefix
  std::vector<std::vector<uint8_t>> listed_;        // by depth, by list: still enumerated below
  std::vector<std::pair<int32_t, int64_t>> group_;  // countGroup's counts and their numbers
};

}  // namespace skarnel
