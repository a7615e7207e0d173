#include "engine/anchor_counts.h"

#include <algorithm>
#include <unordered_map>

#include "engine/hashing.h"

namespace skarnel {

namespace {

// Costs past this are all "too much": estimates saturate here.
constexpr double kCostCap = 1e18;

// The itemsets of one anchor, by the hash of their other ranks.
class OthersIndex {
 public:
  OthersIndex(std::span<const int32_t> ranks, int32_t size, std::span<const int32_t> members)
      : ranks_(ranks), size_(size) {
    for (int32_t q : members) byHash_[hashOf(others(q))].push_back(q);
  }
  OthersIndex(const OthersIndex&) = delete;
  OthersIndex& operator=(const OthersIndex&) = delete;

  // Adds `count` to every itemset whose other ranks are `chosen`.
  void add(std::span<const int32_t> chosen, uint64_t hash, int32_t count, std::vector<int32_t>& counts) const {
    auto it = byHash_.find(hash);
    if (it == byHash_.end()) return;
    for (int32_t q : it->second)
      if (std::equal(chosen.begin(), chosen.end(), others(q).begin())) counts[q] += count;
  }

  static uint64_t hashOf(std::span<const int32_t> r) {
    uint64_t h = kIdHashSeed;
    for (int32_t x : r) h = mixId(h, x);
    return h;
  }

 private:
  std::span<const int32_t> others(int32_t q) const {
    return ranks_.subspan(static_cast<size_t>(q) * size_ + 1, static_cast<size_t>(size_ - 1));
  }

  std::span<const int32_t> ranks_;
  int32_t size_;
  std::unordered_map<uint64_t, std::vector<int32_t>> byHash_;
};

// Every choice of `want` ranks of `path` (descending, so choices come out
// descending too), looked up in `index`.
class PathChoices {
 public:
  PathChoices(const OthersIndex& index, std::span<const int32_t> path, int32_t want, int32_t count,
              std::vector<int32_t>& counts)
      : index_(index), path_(path), want_(want), count_(count), counts_(counts) {
    chosen_.resize(static_cast<size_t>(want));
  }
  PathChoices(const PathChoices&) = delete;
  PathChoices& operator=(const PathChoices&) = delete;
  void run() { choose(0, 0, kIdHashSeed); }

 private:
  void choose(size_t from, int32_t taken, uint64_t hash) {
    if (taken == want_) {
      index_.add(chosen_, hash, count_, counts_);
      return;
    }
    const auto need = static_cast<size_t>(want_ - taken);
    for (size_t k = from; k + need <= path_.size(); ++k) {
      chosen_[static_cast<size_t>(taken)] = path_[k];
      choose(k + 1, taken + 1, mixId(hash, path_[k]));
    }
  }

  const OthersIndex& index_;
  std::span<const int32_t> path_;
  int32_t want_;
  int32_t count_;
  std::vector<int32_t>& counts_;
  std::vector<int32_t> chosen_;
};

// C(n, k) in floating point, saturated at kCostCap.
double choices(int32_t n, int32_t k) {
  if (k < 0 || k > n) return 0;
  double c = 1;
  for (int32_t i = 1; i <= k && c < kCostCap; ++i) c = c * (n - k + i) / i;
  return std::min(c, kCostCap);
}

// Number of ancestors of every node (the root excluded); parents come first.
std::vector<int32_t> ancestorCounts(const FPTree& tree) {
  std::vector<int32_t> depth(static_cast<size_t>(tree.nodeCount()), 0);
  for (int32_t x = 1; x < tree.nodeCount(); ++x) {
    const int32_t parent = tree.up(x).parent;
    depth[x] = parent == FPTree::root ? 0 : depth[parent] + 1;
  }
  return depth;
}

// True when the ancestors of `node` carry every rank of `needed`
// (descending). Ranks fall on the way up: the walk stops at the first
// ancestor ranked below the next rank needed.
bool ancestorsHold(const FPTree& tree, int32_t node, std::span<const int32_t> needed) {
  size_t j = 0;
  for (int32_t p = tree.up(node).parent; p != FPTree::root && j < needed.size(); p = tree.up(p).parent) {
    const int32_t r = tree.up(p).rank;
    if (r == needed[j])
      ++j;
    else if (r < needed[j])
      return false;
  }
  return j == needed.size();
}

class AnchorCounter {
 public:
  AnchorCounter(const FPTree& tree, std::span<const int32_t> ranks, int32_t size, CountingWay way)
      : tree_(tree),
        ranks_(ranks),
        size_(size),
        way_(way),
        depth_(ancestorCounts(tree)),
        counts_(ranks.size() / static_cast<size_t>(size), 0) {}
  AnchorCounter(const AnchorCounter&) = delete;
  AnchorCounter& operator=(const AnchorCounter&) = delete;

  void countGroup(int32_t anchor, std::span<const int32_t> members) {
    switch (wayFor(anchor, members.size())) {
      case CountingWay::kEnumerate:
        enumerate(anchor, members);
        break;
      case CountingWay::kMark:
        mark(anchor, members);
        break;
      default:
        for (int32_t q : members) walk(anchor, q);
    }
  }
  std::vector<int32_t> take() { return std::move(counts_); }

 private:
  // The way pinned, or the one of the smallest estimated cost.
  CountingWay wayFor(int32_t anchor, size_t members) const {
    if (way_ != CountingWay::kCheaper) return way_;
    double walkCost = 0;
    double markCost = 0;
    double enumerateCost = 0;
    const auto m = static_cast<double>(members);
    for (int32_t n = tree_.chain(anchor); n != kNoNode; n = tree_.node(n).nodeLink) {
      const double path = depth_[n] + 1;
      walkCost += m * path;
      markCost += path + m * size_;
      enumerateCost += choices(depth_[n], size_ - 1) * size_ + path;
    }
    if (enumerateCost < std::min(walkCost, markCost)) return CountingWay::kEnumerate;
    return markCost < walkCost ? CountingWay::kMark : CountingWay::kWalk;
  }

  std::span<const int32_t> others(int32_t q) const {
    return ranks_.subspan(static_cast<size_t>(q) * size_ + 1, static_cast<size_t>(size_ - 1));
  }

  void mark(int32_t anchor, std::span<const int32_t> members) {
    if (marks_.size() < static_cast<size_t>(anchor)) marks_.resize(static_cast<size_t>(anchor), 0);
    for (int32_t n = tree_.chain(anchor); n != kNoNode; n = tree_.node(n).nodeLink) {
      if (++stamp_ == 0) {  // a new path: the marks of the last one no longer count
        std::fill(marks_.begin(), marks_.end(), 0);
        stamp_ = 1;
      }
      for (int32_t p = tree_.up(n).parent; p != FPTree::root; p = tree_.up(p).parent)
        marks_[tree_.up(p).rank] = stamp_;
      const int32_t count = tree_.node(n).count;
      for (int32_t q : members) {
        const auto o = others(q);
        if (std::all_of(o.begin(), o.end(), [&](int32_t r) { return marks_[r] == stamp_; })) counts_[q] += count;
      }
    }
  }

  void walk(int32_t anchor, int32_t q) {
    const auto needed = others(q);
    for (int32_t n = tree_.chain(anchor); n != kNoNode; n = tree_.node(n).nodeLink)
      if (ancestorsHold(tree_, n, needed)) counts_[q] += tree_.node(n).count;
  }

  void enumerate(int32_t anchor, std::span<const int32_t> members) {
    const OthersIndex index(ranks_, size_, members);
    for (int32_t n = tree_.chain(anchor); n != kNoNode; n = tree_.node(n).nodeLink) {
      path_.clear();
      for (int32_t p = tree_.up(n).parent; p != FPTree::root; p = tree_.up(p).parent)
        path_.push_back(tree_.up(p).rank);
      PathChoices(index, path_, size_ - 1, tree_.node(n).count, counts_).run();
    }
  }

  const FPTree& tree_;
  std::span<const int32_t> ranks_;
  int32_t size_;
  CountingWay way_;
  std::vector<int32_t> depth_;
  std::vector<int32_t> counts_;
  std::vector<int32_t> path_;
  std::vector<uint32_t> marks_;  // by rank: the stamp of the last path that holds it
  uint32_t stamp_ = 0;
};

}  // namespace

std::vector<int32_t> countByAnchor(const FPTree& tree, std::span<const int32_t> ranks, int32_t size, CountingWay way) {
  const auto itemsets = static_cast<int32_t>(ranks.size() / static_cast<size_t>(size));
  const auto anchorOf = [&](int32_t q) { return ranks[static_cast<size_t>(q) * size]; };
  // The itemsets grouped by anchor (a counting sort: anchors are ranks).
  std::vector<int32_t> start(static_cast<size_t>(tree.headerSize()) + 1, 0);
  for (int32_t q = 0; q < itemsets; ++q) ++start[anchorOf(q) + 1];
  for (size_t r = 1; r < start.size(); ++r) start[r] += start[r - 1];
  std::vector<int32_t> order(static_cast<size_t>(itemsets));
  std::vector<int32_t> next(start.begin(), start.end() - 1);
  for (int32_t q = 0; q < itemsets; ++q) order[next[anchorOf(q)]++] = q;
  AnchorCounter counter(tree, ranks, size, way);
  const std::span<const int32_t> grouped(order);
  for (int32_t r = 0; r < tree.headerSize(); ++r)
    if (start[r + 1] > start[r])
      counter.countGroup(r,
                         grouped.subspan(static_cast<size_t>(start[r]), static_cast<size_t>(start[r + 1] - start[r])));
  return counter.take();
}

}  // namespace skarnel
