#include "engine/miner/growth.h"

#include <algorithm>
#include <bit>

#include "engine/base/hashing.h"

namespace skarnel {

PatternGrowth::PatternGrowth(const GrowthParams& params, Thresholds& thresholds, LargeItemsetLists& lists)
    : params_(params),
      thresholds_(thresholds),
      lists_(lists),
      singlePaths_(params.realK, params.oldThreshold, thresholds, lists) {
  levels_.resize(static_cast<size_t>(std::max(params_.realK, 0)) + 1);
  for (Level& l : levels_) l.ext.assign(static_cast<size_t>(params_.realK) + 1, 0);
}

void PatternGrowth::run(const FPTree& tree) {
  pairs_.reset();
  chains_.reset();
  FPgrowth(tree, 0);
}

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

// Inside an entry grown in any order every header holds its totals in
// non-increasing order (sortLeadingAnyTies): past the first total below
// minFrom(d), no entry can offer anything.
template <class TotalOf, class Step>
void PatternGrowth::sweepHeader(int32_t n, TotalOf totalOf, Step step, int32_t d) {
  if (anyOrder_) {
    for (int32_t i = 0; i < n; ++i) {
      const int32_t total = totalOf(i);
      if (total < thresholds_.minFrom(d)) return;
      step(i, total);
    }
    return;
  }
  const int32_t s = std::min(params_.startHeader, n);
  if (d == 0 && params_.anyOrderBelowFloors)
    sweepDownInBlocks(s, totalOf, step);
  else
    for (int32_t i = s - 1; i >= 0; --i) step(i, totalOf(i));
  for (int32_t i = s; i < n; ++i) {
    const int32_t total = totalOf(i);
    if (total < thresholds_.threshold) break;
    step(i, total);
  }
}

// The floors only rise: a block found with the floors of its start stays
// dropped while it grows.
template <class TotalOf, class Step>
void PatternGrowth::sweepDownInBlocks(int32_t s, TotalOf totalOf, Step step) {
  for (int32_t i = s - 1; i >= 0;) {
    if (!lists_.allDropAtOrBelow(totalOf(i))) {
      step(i, totalOf(i));
      --i;
      continue;
    }
    int32_t first = i;
    while (first > 0 && lists_.allDropAtOrBelow(totalOf(first - 1))) --first;
    anyOrder_ = true;
    grewInAnyOrder_ = true;
    for (int32_t k = first; k <= i; ++k) step(k, totalOf(k));
    anyOrder_ = false;
    i = first - 1;
  }
}

void PatternGrowth::run(const RankBits& bits) {
  pairs_.reset();
  Level& l = level(0);
  const int32_t n = bits.ranks();
  l.counts.reset(n);
  if (static_cast<int32_t>(l.newRank.size()) < n) l.newRank.resize(static_cast<size_t>(n), -1);
  sweepHeader(
      n, [&](int32_t i) { return bits.support(i); }, [&](int32_t i, int32_t total) { bitsStep(bits, i, total); }, 0);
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
    offerPath(l, d);
    return;
  }
  const int32_t n = tree.headerSize();
  l.counts.reset(n);
  if (static_cast<int32_t>(l.newRank.size()) < n) l.newRank.resize(static_cast<size_t>(n), -1);
  sweepHeader(
      n, [&](int32_t i) { return tree.chainTotal(i); }, [&](int32_t i, int32_t total) { itemStep(tree, i, total, d); },
      d);
}

void PatternGrowth::offerPath(Level& l, int32_t d) {
  // Where the run of equal counts holding each position ends.
  l.pathRunEnds.resize(l.pathCounts.size());
  for (auto k = static_cast<int32_t>(l.pathCounts.size()); k-- > 0;) {
    const bool last = static_cast<size_t>(k) + 1 == l.pathCounts.size();
    l.pathRunEnds[k] = !last && l.pathCounts[k + 1] == l.pathCounts[k] ? l.pathRunEnds[k + 1] : k + 1;
  }
  singlePaths_.offerAll(SinglePath{l.pathItems, l.pathCounts, l.pathRunEnds},
                        std::span<const int32_t>(l.ext).subspan(1, static_cast<size_t>(d)), d);
}

// At the last depth a tree is read only for its chain totals, its items and
// whether it is one path; a chain's total is the conditional count of its
// entry (the sum of the counts of the paths holding it), and a path down
// the tree has the same counts.
void PatternGrowth::growLast(std::span<const int32_t> items, std::span<const int32_t> totals, bool onePath, int32_t d) {
  Level& l = level(d);
  if (onePath) {
    l.pathItems.assign(items.begin(), items.end());
    l.pathCounts.assign(totals.begin(), totals.end());
    offerPath(l, d);
    return;
  }
  sweepHeader(
      static_cast<int32_t>(totals.size()), [&](int32_t i) { return totals[i]; },
      [&](int32_t i, int32_t total) {
        l.ext[0] = items[i];
        offer(l.ext, total, d);
      },
      d);
}

template <class Count, class Build>
void PatternGrowth::stepWith(int32_t item, int32_t total, int32_t d, Count count, Build build) {
  Level& l = levels_[d];
  l.ext[0] = item;
  offer(l.ext, total, d);
  // Below this entry only itemsets of sizes d + 2.. with counts <= total are
  // offered; thresholds only rise, so when none can pass, skip the subtree.
  // (threshold <= minFrom(d + 1): no conditional count could reach it either.)
  if (d + 1 >= params_.realK || total < thresholds_.minFrom(d + 1)) return;

  const int32_t m = count(l);
  if (m == 0) {
    l.counts.clear();
    return;
  }
  if (anyOrder_)
    l.counts.sortLeadingAnyTies(m);
  else
    l.counts.sortLeading(m);
  const bool last = d + 2 >= params_.realK;
  const bool keep = !last && d + 3 >= params_.realK && m <= PathSink::kBitRanks;
  const PathsTo to = last ? PathsTo::shape : keep ? PathsTo::kept : PathsTo::tree;
  const bool onePath = build(m, l, to);  // reads the companions of positions 0..m-1
  if (last || (keep && l.paths.kept().size() <= kMostKeptPaths)) {
    l.newTotals.clear();
    for (int32_t k = 0; k < m; ++k) l.newTotals.push_back(l.counts.count(k));
    l.counts.clear();
    if (last)
      growLast(l.newItems, l.newTotals, onePath, d + 1);
    else
      growKept(l.newItems, l.newTotals, l.paths.kept(), d + 1);
    return;
  }
  if (keep) l.paths.insertKept();
  l.counts.clear();
  FPgrowth(l.conTree, d + 1);
}

// FPgrowth of the tree of `paths`: the tree is one path exactly when every
// path is the ranks 0..j for some j (every rank is on a path), and then the
// counts down it are the chain totals.
void PatternGrowth::growKept(std::span<const int32_t> items, std::span<const int32_t> totals,
                             std::span<const PathSink::KeptPath> paths, int32_t d) {
  Level& l = level(d);
  if (std::all_of(paths.begin(), paths.end(),
                  [](const PathSink::KeptPath& p) { return (p.ranks & (p.ranks + 1)) == 0; })) {
    l.pathItems.assign(items.begin(), items.end());
    l.pathCounts.assign(totals.begin(), totals.end());
    offerPath(l, d);
    return;
  }
  const auto n = static_cast<int32_t>(items.size());
  l.counts.reset(n);
  if (static_cast<int32_t>(l.newRank.size()) < n) l.newRank.resize(static_cast<size_t>(n), -1);
  sweepHeader(
      n, [&](int32_t i) { return totals[i]; }, [&](int32_t i, int32_t total) { keptStep(items, paths, i, total, d); },
      d);
}

void PatternGrowth::keptStep(std::span<const int32_t> items, std::span<const PathSink::KeptPath> paths, int32_t i,
                             int32_t total, int32_t d) {
  stepWith(
      items[i], total, d, [&](Level& l) { return countKept(paths, i, l); },
      [&](int32_t m, Level& l, PathsTo) { return keptMakeOnePath(items, m, l); });
}

// A node of chain i of the tree is the paths holding rank i that share
// their ranks above it: counting path by path adds the same counts, and
// keeps the same sets of ranks above the nodes (some more than once).
int32_t PatternGrowth::countKept(std::span<const PathSink::KeptPath> paths, int32_t i, Level& l) {
  ConditionalCounts::Adds adds(l.counts, thresholds_.threshold);
  l.chainSets.clear();
  const uint64_t above = (uint64_t{1} << i) - 1;  // i < 64
  for (const PathSink::KeptPath& p : paths) {
    if (((p.ranks >> i) & 1) == 0) continue;
    const uint64_t set = p.ranks & above;
    l.chainSets.push_back(set);
    for (uint64_t b = set; b != 0; b &= b - 1) adds.add(std::countr_zero(b), p.count);
  }
  return adds.finish();
}

// As chainsMakeOnePath, over the sets countKept kept.
bool PatternGrowth::keptMakeOnePath(std::span<const int32_t> items, int32_t m, Level& l) {
  for (int32_t k = 0; k < m; ++k) l.newRank[l.counts.companion(k)] = k;
  startPaths([&](int32_t r) { return items[r]; }, m, PathsTo::shape, l);
  bool onePath = true;
  for (size_t p = 0; p < l.chainSets.size() && onePath; ++p) {
    uint64_t newRanks = 0;
    for (uint64_t b = l.chainSets[p]; b != 0; b &= b - 1) {
      const int32_t k = l.newRank[std::countr_zero(b)];
      newRanks |= uint64_t{k >= 0} << (k & 63);
    }
    onePath = (newRanks & (newRanks + 1)) == 0;
  }
  endPaths(m, l);
  return onePath;
}

void PatternGrowth::itemStep(const FPTree& tree, int32_t i, int32_t total, int32_t d) {
  const PairCounts* pairs = nullptr;
  stepWith(
      tree.headerItem(i), total, d,
      [&](Level& l) {
        pairs = pairsOf(tree, d);
        return pairs != nullptr ? countFromPairs(pairs->row(i), l) : countConditional(tree, i, d, l);
      },
      [&](int32_t m, Level& l, PathsTo to) {
        if (pairs != nullptr) {
          buildFromPathBits(tree, i, m, *pairs, to, l);
          return to == PathsTo::shape && l.paths.onePath();
        }
        if (to == PathsTo::shape) return chainsMakeOnePath(tree, m, l);
        buildConTree(tree, m, to, l);
        return false;
      });
}

void PatternGrowth::bitsStep(const RankBits& bits, int32_t i, int32_t total) {
  stepWith(
      bits.item(i), total, 0,
      [&](Level& l) {
        bits.pairRow(i, pairRow_);
        return countFromPairs(pairRow_, l);
      },
      [&](int32_t m, Level& l, PathsTo to) {
        buildFromRankBits(bits, i, m, to, l);
        return to == PathsTo::shape && l.paths.onePath();
      });
}

// As buildFromPathBits, a transaction standing for a node of count 1.
void PatternGrowth::buildFromRankBits(const RankBits& bits, int32_t i, int32_t m, PathsTo to, Level& l) {
  bool allInWord = true;
  const size_t words = (static_cast<size_t>(i) + RankBits::kWordBits - 1) / RankBits::kWordBits;
  wantedRow_.assign(words, 0);
  for (int32_t k = 0; k < m; ++k) {
    const int32_t r = l.counts.companion(k);  // below i
    l.newRank[r] = k;
    wantedRow_[static_cast<size_t>(r / RankBits::kWordBits)] |= uint64_t{1} << (r % RankBits::kWordBits);
    allInWord = allInWord && r < RankBits::kWordBits;
  }
  startPaths([&](int32_t r) { return bits.item(r); }, m, to, l);
  if (m <= RankBits::kMostChosen && bits.support(i) >= kRowsPerSubset << m)
    insertBySubsets(bits, i, m, l);
  else if (allInWord)
    insertByFirstWord(bits, i, l);
  else
    insertEachRow(bits, i, l);
  endPaths(m, l);
}

void PatternGrowth::insertByFirstWord(const RankBits& bits, int32_t i, Level& l) {
  const uint64_t wanted = wantedRow_[0];  // the entry's rank is above one at least: a word at least
  l.bitPaths.clear(static_cast<size_t>(bits.support(i)));
  bits.forEachHolding(i, [&](int32_t t) {
    const uint64_t set = bits.word(t, 0) & wanted;
    if (set != 0) l.bitPaths.add(set, 1);
  });
  insertBitPathSums(l);
}

// Bit k of a packed subset is new rank k: its bits are the path.
void PatternGrowth::insertBySubsets(const RankBits& bits, int32_t i, int32_t m, Level& l) {
  chosenRanks_.clear();
  for (int32_t k = 0; k < m; ++k) chosenRanks_.push_back(l.counts.companion(k));
  bits.subsetCounts(i, chosenRanks_, subsetCells_);
  for (uint32_t packed = 1; packed < subsetCells_.size(); ++packed)
    if (subsetCells_[packed] != 0) l.paths.addBits(packed, subsetCells_[packed]);
}

void PatternGrowth::insertEachRow(const RankBits& bits, int32_t i, Level& l) {
  bits.forEachHolding(i, [&](int32_t t) {
    l.pathRanks.clear();
    for (size_t w = 0; w < wantedRow_.size(); ++w)
      for (uint64_t set = bits.word(t, static_cast<int32_t>(w)) & wantedRow_[w]; set != 0; set &= set - 1)
        l.pathRanks.push_back(l.newRank[static_cast<int32_t>(w) * RankBits::kWordBits + std::countr_zero(set)]);
    l.paths.add(l.pathRanks, 1);
  });
}

int32_t PatternGrowth::countConditional(const FPTree& tree, int32_t i, int32_t d, Level& l) {
  if (const ChainTable* chains = chainsOf(tree, d)) {
    return countAbove(
        tree, i,
        [&](auto visit) {
          for (const ChainTable::Link& x : chains->chain(i)) visit(x.parent, x.count);
        },
        l);
  }
  return countAbove(
      tree, i,
      [&](auto visit) {
        for (int32_t x = tree.chain(i); x != kNoNode; x = tree.node(x).nodeLink)
          visit(tree.up(x).parent, tree.node(x).count);
      },
      l);
}

// A node of chain i has at most i ancestors (their ranks are distinct and
// below i): room for that many is made in chainRanks before its walk, so
// the walk writes through a pointer. chainRanks keeps its size (only
// chainPathEnds says how much of it is in use).
template <class ForEachNode>
int32_t PatternGrowth::countAbove(const FPTree& tree, int32_t i, ForEachNode forEachNode, Level& l) {
  l.chainPathEnds.clear();
  l.chainPathCounts.clear();
  ConditionalCounts::Adds adds(l.counts, thresholds_.threshold);
  size_t used = 0;
  forEachNode([&](int32_t parent, int32_t c) {
    if (l.chainRanks.size() < used + static_cast<size_t>(i))
      l.chainRanks.resize(std::max(2 * l.chainRanks.size(), used + static_cast<size_t>(i)));
    int32_t* out = l.chainRanks.data() + used;
    for (int32_t a = parent; a != FPTree::root;) {
      const NodeUp up = tree.up(a);
      *out++ = up.rank;
      adds.add(up.rank, c);
      a = up.parent;
    }
    used = static_cast<size_t>(out - l.chainRanks.data());
    l.chainPathEnds.push_back(used);
    l.chainPathCounts.push_back(c);
  });
  return adds.finish();
}

const ChainTable* PatternGrowth::chainsOf(const FPTree& tree, int32_t d) {
  if (d > 0) return nullptr;
  if (!chains_) chains_.emplace(tree);
  return &*chains_;
}

const PairCounts* PatternGrowth::pairsOf(const FPTree& tree, int32_t d) {
  if (d > 0 || tree.headerSize() > PairCounts::kMostItems) return nullptr;
  if (!pairs_) pairs_.emplace(tree);
  return &*pairs_;
}

// Which count crosses the threshold first does not matter: only the final
// counts and the set of those that reached the threshold are read.
int32_t PatternGrowth::countFromPairs(std::span<const int32_t> pairs, Level& l) {
  const int32_t threshold = thresholds_.threshold;
  int32_t m = 0;
  for (size_t k = 0; k < pairs.size(); ++k) {
    const int32_t c = pairs[k];
    if (c == 0) continue;
    const auto rank = static_cast<int32_t>(k);
    l.counts.add(rank, c);
    if (c >= threshold) {
      l.counts.record(rank);
      ++m;
    }
  }
  return m;
}

void PatternGrowth::buildConTree(const FPTree& tree, int32_t m, PathsTo to, Level& l) {
  for (int32_t k = 0; k < m; ++k) l.newRank[l.counts.companion(k)] = k;
  startPaths([&](int32_t r) { return tree.headerItem(r); }, m, to, l);
  if (m > 64 && m <= kPathWordRanks) l.pathWords.assign((static_cast<size_t>(m) + 63) / 64, 0);
  if (m <= PathSink::kBitRanks) l.bitPaths.clear(l.chainPathEnds.size());
  size_t from = 0;
  for (size_t p = 0; p < l.chainPathEnds.size(); ++p) {
    const std::span<const int32_t> above(l.chainRanks.data() + from, l.chainPathEnds[p] - from);
    from = l.chainPathEnds[p];
    if (m <= PathSink::kBitRanks) {
      uint64_t bits = 0;
      for (const int32_t r : above) {
        const int32_t k = l.newRank[r];
        bits |= uint64_t{k >= 0} << (k & 63);
      }
      if (bits != 0) l.bitPaths.add(bits, l.chainPathCounts[p]);
    } else if (m <= kPathWordRanks) {
      sortedByWords(above, l);
      l.paths.addSorted(l.pathRanks, l.chainPathCounts[p]);
    } else {
      l.pathRanks.clear();
      for (const int32_t r : above)
        if (l.newRank[r] >= 0) l.pathRanks.push_back(l.newRank[r]);
      l.paths.add(l.pathRanks, l.chainPathCounts[p]);
    }
  }
  if (m <= PathSink::kBitRanks)
    for (size_t p = 0; p < l.bitPaths.size(); ++p) l.paths.addBits(l.bitPaths.bits(p), l.bitPaths.sum(p));
  endPaths(m, l);
}

template <class ItemOf>
void PatternGrowth::startPaths(ItemOf itemOf, int32_t m, PathsTo to, Level& l) {
  l.newItems.clear();
  for (int32_t k = 0; k < m; ++k) l.newItems.push_back(itemOf(l.counts.companion(k)));
  if (to == PathsTo::kept)
    l.paths.startKept(l.conTree, l.newItems);
  else
    l.paths.start(to == PathsTo::shape ? nullptr : &l.conTree, l.newItems);
}

void PatternGrowth::endPaths(int32_t m, Level& l) {
  for (int32_t k = 0; k < m; ++k) l.newRank[l.counts.companion(k)] = -1;
}

// A path is a prefix of the one path when its new ranks are 0..j: as many
// as the highest of them plus one.
bool PatternGrowth::chainsMakeOnePath(const FPTree& tree, int32_t m, Level& l) {
  for (int32_t k = 0; k < m; ++k) l.newRank[l.counts.companion(k)] = k;
  startPaths([&](int32_t r) { return tree.headerItem(r); }, m, PathsTo::shape, l);
  bool onePath = true;
  size_t from = 0;
  for (size_t p = 0; p < l.chainPathEnds.size() && onePath; ++p) {
    int32_t held = 0;
    int32_t highest = -1;
    for (size_t a = from; a < l.chainPathEnds[p]; ++a) {
      const int32_t k = l.newRank[l.chainRanks[a]];
      held += k >= 0 ? 1 : 0;
      highest = std::max(highest, k);
    }
    onePath = highest + 1 == held;
    from = l.chainPathEnds[p];
  }
  endPaths(m, l);
  return onePath;
}

// The new ranks set as bits of words, read back word by word from the lowest
// one set to the highest (a path's ranks span few words of a tree's many);
// each word is 0 again once read.
void PatternGrowth::sortedByWords(std::span<const int32_t> above, Level& l) {
  size_t low = l.pathWords.size();
  size_t high = 0;
  for (const int32_t r : above) {
    const int32_t k = l.newRank[r];
    if (k < 0) continue;
    const auto w = static_cast<size_t>(k) / 64;
    l.pathWords[w] |= uint64_t{1} << (k & 63);
    low = std::min(low, w);
    high = std::max(high, w);
  }
  l.pathRanks.clear();
  for (size_t w = low; w <= high; ++w) {  // none when no rank has a new one: low > high
    for (uint64_t bits = l.pathWords[w]; bits != 0; bits &= bits - 1)
      l.pathRanks.push_back(static_cast<int32_t>(w * 64) + std::countr_zero(bits));
    l.pathWords[w] = 0;
  }
}

void PatternGrowth::buildFromPathBits(const FPTree& tree, int32_t i, int32_t m, const PairCounts& pairs, PathsTo to,
                                      Level& l) {
  uint64_t wanted = 0;
  bool allInBits = true;
  for (int32_t k = 0; k < m; ++k) {
    const int32_t r = l.counts.companion(k);
    l.newRank[r] = k;
    if (r < PairCounts::kPathBitRanks)
      wanted |= uint64_t{1} << r;
    else
      allInBits = false;
  }
  startPaths([&](int32_t r) { return tree.headerItem(r); }, m, to, l);
  if (allInBits)
    insertByPathBits(i, wanted, pairs, l);
  else
    insertEachPath(tree, i, wanted, pairs, l);
  endPaths(m, l);
}

// A conditional tree is the same whatever order its paths are inserted in,
// and a path inserted twice is the same as once with both counts: so the
// nodes of one set of conditional items are gathered and inserted once.
void PatternGrowth::insertByPathBits(int32_t i, uint64_t wanted, const PairCounts& pairs, Level& l) {
  const std::span<const PairCounts::ChainNode> chain = pairs.chain(i);
  l.bitPaths.clear(chain.size());
  for (const PairCounts::ChainNode& x : chain) {
    const uint64_t bits = x.pathBits & wanted;  // rank i itself is not wanted
    if (bits != 0) l.bitPaths.add(bits, x.count);
  }
  insertBitPathSums(l);
}

// Every rank the sets hold is below 64 and has a new one, so there are at
// most 64 new ranks: each set becomes the bits of its new ranks.
void PatternGrowth::insertBitPathSums(Level& l) {
  for (size_t p = 0; p < l.bitPaths.size(); ++p) {
    uint64_t newBits = 0;
    for (uint64_t b = l.bitPaths.bits(p); b != 0; b &= b - 1) newBits |= uint64_t{1} << l.newRank[std::countr_zero(b)];
    l.paths.addBits(newBits, l.bitPaths.sum(p));
  }
}

// Each node's ancestors walked down to the first of a rank the bits hold.
void PatternGrowth::insertEachPath(const FPTree& tree, int32_t i, uint64_t wanted, const PairCounts& pairs, Level& l) {
  for (const PairCounts::ChainNode& x : pairs.chain(i)) {
    l.pathRanks.clear();
    int32_t a = tree.up(x.node).parent;
    for (; a != FPTree::root && tree.up(a).rank >= PairCounts::kPathBitRanks; a = tree.up(a).parent) {
      const int32_t k = l.newRank[tree.up(a).rank];
      if (k >= 0) l.pathRanks.push_back(k);
    }
    for (uint64_t bits = pairs.pathBits(a) & wanted; bits != 0; bits &= bits - 1)
      l.pathRanks.push_back(l.newRank[std::countr_zero(bits)]);
    l.paths.add(l.pathRanks, x.count);
  }
}

void PatternGrowth::BitPathSums::clear(size_t sets) {
  for (size_t c : order_) cells_[c] = Cell{};
  order_.clear();
  const size_t want = std::bit_ceil(2 * std::max<size_t>(sets, 1));
  if (cells_.size() < want) cells_.assign(want, Cell{});
}

void PatternGrowth::BitPathSums::add(uint64_t bits, int32_t count) {
  const size_t mask = cells_.size() - 1;
  for (size_t c = static_cast<size_t>((bits * kIdHashSeed) >> 32) & mask;; c = (c + 1) & mask) {
    if (cells_[c].bits == bits) {
      cells_[c].sum += count;
      return;
    }
    if (cells_[c].bits == 0) {
      cells_[c] = Cell{bits, count};
      order_.push_back(c);
      return;
    }
  }
}

}  // namespace skarnel
