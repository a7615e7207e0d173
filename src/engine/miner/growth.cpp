#include "engine/miner/growth.h"

#include <algorithm>

namespace skarnel {

PatternGrowth::PatternGrowth(const GrowthParams& params, Thresholds& thresholds, LargeItemsetLists& lists)
    : params_(params),
      thresholds_(thresholds),
      lists_(lists),
      singlePaths_(params.realK, params.oldThreshold, thresholds, lists) {
  levels_.resize(static_cast<size_t>(std::max(params_.realK, 0)) + 1);
  for (Level& l : levels_) l.ext.assign(static_cast<size_t>(params_.realK) + 1, 0);
}

void PatternGrowth::run(const FPTree& tree) { FPgrowth(tree, 0); }

// The level of depth d, its itemset holding the prefix (the itemset of depth
// d - 1) in positions 1..d.
PatternGrowth::Level& PatternGrowth::level(int32_t d) {
  Level& l = levels_[d];
  if (d > 0) std::copy_n(levels_[d - 1].ext.begin(), d, l.ext.begin() + 1);
  return l;
}

void PatternGrowth::offer(std::span<const int32_t> itemset, int32_t count, int32_t d) {
  if (d >= 1 && count < params_.oldThreshold && count >= thresholds_.thresholdK[d])
    lists_.addToLargeList(itemset.first(static_cast<size_t>(d) + 1), count, d, thresholds_);
}

void PatternGrowth::FPgrowth(const FPTree& tree, int32_t d) {
  if (d >= params_.realK) return;
  Level& l = level(d);
  if (tree.singlePath()) {
    l.pathItems.clear();
    l.pathCounts.clear();
    for (int32_t x = tree.node(FPTree::root).children; x != kNoNode; x = tree.node(x).children) {
      l.pathItems.push_back(tree.node(x).item);
      l.pathCounts.push_back(tree.node(x).count);
    }
    // Where the run of equal counts holding each position ends.
    l.pathRunEnds.resize(l.pathCounts.size());
    for (auto k = static_cast<int32_t>(l.pathCounts.size()); k-- > 0;) {
      const bool last = static_cast<size_t>(k) + 1 == l.pathCounts.size();
      l.pathRunEnds[k] = !last && l.pathCounts[k + 1] == l.pathCounts[k] ? l.pathRunEnds[k + 1] : k + 1;
    }
    singlePaths_.offerAll(SinglePath{l.pathItems, l.pathCounts, l.pathRunEnds},
                          std::span<const int32_t>(l.ext).subspan(1, static_cast<size_t>(d)), d);
    return;
  }
  const int32_t n = tree.headerSize();
  l.counts.reset(n);
  if (static_cast<int32_t>(l.newRank.size()) < n) l.newRank.resize(static_cast<size_t>(n), -1);
  const int32_t s = std::min(params_.startHeader, n);
  for (int32_t i = s - 1; i >= 0; --i) itemStep(tree, i, tree.chainTotal(i), d);
  for (int32_t i = s; i < n; ++i) {
    const int32_t total = tree.chainTotal(i);
    if (total < thresholds_.threshold) break;
    itemStep(tree, i, total, d);
  }
}

void PatternGrowth::itemStep(const FPTree& tree, int32_t i, int32_t total, int32_t d) {
  Level& l = levels_[d];
  l.ext[0] = tree.headerItem(i);
  offer(l.ext, total, d);
  // Below this entry only itemsets of sizes d + 2.. with counts <= total are
  // offered; thresholds only rise, so when none can pass, skip the subtree.
  // (threshold <= minFrom(d + 1): no conditional count could reach it either.)
  if (d + 1 >= params_.realK || total < thresholds_.minFrom(d + 1)) return;

  const int32_t m = countConditional(tree, i, l);
  if (m == 0) {
    l.counts.clear();
    return;
  }
  l.counts.sortLeading(m);
  buildConTree(tree, m, l);  // reads the companions of positions 0..m-1
  l.counts.clear();
  FPgrowth(l.conTree, d + 1);
}

int32_t PatternGrowth::countConditional(const FPTree& tree, int32_t i, Level& l) {
  const int32_t threshold = thresholds_.threshold;
  l.chainRanks.clear();
  l.chainPathEnds.clear();
  l.chainPathCounts.clear();
  int32_t m = 0;
  for (int32_t x = tree.chain(i); x != kNoNode; x = tree.node(x).nodeLink) {
    const int32_t c = tree.node(x).count;
    for (int32_t a = tree.up(x).parent; a != FPTree::root;) {
      const NodeUp up = tree.up(a);
      l.chainRanks.push_back(up.rank);
      const int32_t before = l.counts.count(up.rank);
      l.counts.add(up.rank, c);
      if (before < threshold && before + c >= threshold) {
        l.counts.record(up.rank);
        ++m;
      }
      a = up.parent;
    }
    l.chainPathEnds.push_back(l.chainRanks.size());
    l.chainPathCounts.push_back(c);
  }
  return m;
}

void PatternGrowth::buildConTree(const FPTree& tree, int32_t m, Level& l) {
  for (int32_t k = 0; k < m; ++k) l.newRank[l.counts.companion(k)] = k;
  l.conTree.reset(m);
  size_t from = 0;
  for (size_t p = 0; p < l.chainPathEnds.size(); ++p) {
    l.pathRanks.clear();
    for (size_t at = from; at < l.chainPathEnds[p]; ++at) {
      const int32_t k = l.newRank[l.chainRanks[at]];
      if (k >= 0) l.pathRanks.push_back(k);
    }
    from = l.chainPathEnds[p];
    if (l.pathRanks.empty()) continue;
    // The new ranks of one path are distinct: any ascending sort gives the
    // order of the ascending placing quicksort.
    std::sort(l.pathRanks.begin(), l.pathRanks.end());
    l.pathItems.clear();
    for (int32_t k : l.pathRanks) l.pathItems.push_back(tree.headerItem(l.counts.companion(k)));
    l.conTree.insert_tree(l.pathItems, l.pathRanks, l.chainPathCounts[p]);
  }
  for (int32_t k = 0; k < m; ++k) l.newRank[l.counts.companion(k)] = -1;
}

}  // namespace skarnel
