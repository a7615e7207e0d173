#include "engine/stream/anchor_counts.h"

#include <algorithm>
#include <cstddef>
#include <limits>

#include "engine/base/hashing.h"

namespace skarnel {

// The tree's distinct transactions: a path ends at every node whose count
// exceeds its children's, as many transactions as the difference. Per rank,
// the paths that hold it in ascending order and, when the rank is held by at
// least one path in kBitsEvery, one bit per path: the bits then take at most
// twice the memory of the lists, and a test is one bit; else a short search.
class PathTable {
 public:
  // `depth`: the ancestors of each node (ancestorCounts).
  PathTable(const FPTree& tree, const std::vector<int32_t>& depth) {
    std::vector<int32_t> ending(static_cast<size_t>(tree.nodeCount()), 0);
    for (int32_t x = 1; x < tree.nodeCount(); ++x) {
      ending[x] += tree.node(x).count;
      const int32_t parent = tree.up(x).parent;
      if (parent != FPTree::root) ending[parent] -= tree.node(x).count;
    }
    std::vector<int32_t> ends;
    for (int32_t x = 1; x < tree.nodeCount(); ++x) {
      if (ending[x] <= 0) continue;
      ends.push_back(x);
      copies_.push_back(ending[x]);
    }
    const auto ranks = static_cast<size_t>(tree.headerSize());
    start_.assign(ranks + 1, 0);
    // One walk up from each path's end: its ranks, path after path.
    size_t onPathCount = 0;
    for (int32_t end : ends) onPathCount += static_cast<size_t>(depth[end]) + 1;
    std::vector<int32_t> onPaths(onPathCount);
    std::vector<size_t> pathEnd(ends.size());  // where each path's ranks end in onPaths
    for (size_t path = 0, k = 0; path < ends.size(); ++path) {
      for (int32_t x = ends[path]; x != FPTree::root; x = tree.up(x).parent) {
        const int32_t r = tree.up(x).rank;
        onPaths[k++] = r;
        ++start_[r + 1];
      }
      pathEnd[path] = k;
    }
    for (size_t r = 1; r <= ranks; ++r) start_[r] += start_[r - 1];
    paths_.resize(static_cast<size_t>(start_[ranks]));
    std::vector<int32_t> next(start_.begin(), start_.end() - 1);
    for (size_t path = 0, k = 0; path < ends.size(); ++path)
      for (; k < pathEnd[path]; ++k) paths_[static_cast<size_t>(next[onPaths[k]]++)] = static_cast<int32_t>(path);
    words_ = (ends.size() + 63) / 64;
    firstWord_.assign(ranks, kNoBits);
    size_t words = 0;
    for (size_t r = 0; r < ranks; ++r) {
      if (held(static_cast<int32_t>(r)) * kBitsEvery < ends.size()) continue;
      firstWord_[r] = words;
      words += words_;
    }
    bits_.assign(words, 0);
    for (size_t r = 0; r < ranks; ++r) {
      if (firstWord_[r] == kNoBits) continue;
      for (int32_t path : heldBy(static_cast<int32_t>(r)))
        bits_[firstWord_[r] + static_cast<size_t>(path) / 64] |= uint64_t{1} << (static_cast<size_t>(path) % 64);
    }
  }
  PathTable(const PathTable&) = delete;
  PathTable& operator=(const PathTable&) = delete;

  // Number of paths that hold rank r.
  size_t held(int32_t r) const { return static_cast<size_t>(start_[r + 1] - start_[r]); }

  // The number of transactions that hold every rank of `ranks`.
  int32_t count(std::span<const int32_t> ranks) const {
    const int32_t rarest =
        *std::min_element(ranks.begin(), ranks.end(), [this](int32_t a, int32_t b) { return held(a) < held(b); });
    int32_t total = 0;
    for (int32_t path : heldBy(rarest)) {
      bool all = true;
      for (int32_t r : ranks) {
        if (r != rarest && !holds(r, path)) {
          all = false;
          break;
        }
      }
      if (all) total += copies_[static_cast<size_t>(path)];
    }
    return total;
  }

 private:
  static constexpr size_t kNoBits = ~size_t{0};
  static constexpr size_t kBitsEvery = 64;

  std::span<const int32_t> heldBy(int32_t r) const {
    return std::span<const int32_t>(paths_).subspan(static_cast<size_t>(start_[r]), held(r));
  }

  bool holds(int32_t r, int32_t path) const {
    const size_t first = firstWord_[r];
    if (first != kNoBits)
      return ((bits_[first + static_cast<size_t>(path) / 64] >> (static_cast<size_t>(path) % 64)) & 1) != 0;
    const std::span<const int32_t> by = heldBy(r);
    return std::binary_search(by.begin(), by.end(), path);
  }

  std::vector<int32_t> copies_;    // by path: the transactions that end at its node
  std::vector<int32_t> start_;     // by rank: where its paths start in paths_
  std::vector<int32_t> paths_;     // the paths of each rank, ascending
  std::vector<size_t> firstWord_;  // by rank: its first word in bits_, or kNoBits
  std::vector<uint64_t> bits_;     // words_ words per rank that has bits
  size_t words_ = 0;
};

namespace {

// The itemsets of one anchor: the consecutive places first..last - 1 of
// AnchorGroups. (A plain range: the standard iota view does not compile with
// every compiler the fuzz targets are built with.)
class Members {
 public:
  Members(int32_t first, int32_t last) : first_(first), last_(last) {}

  struct Place {
    int32_t q;
    int32_t operator*() const { return q; }
    Place& operator++() {
      ++q;
      return *this;
    }
    bool operator!=(const Place& other) const { return q != other.q; }
  };
  Place begin() const { return {first_}; }
  Place end() const { return {last_}; }
  size_t size() const { return static_cast<size_t>(last_ - first_); }
  bool empty() const { return first_ == last_; }

 private:
  int32_t first_;
  int32_t last_;
};

// Costs past this are all "too much": estimates saturate here.
constexpr double kCostCap = 1e18;

// The itemsets of one anchor, by the hash of their other ranks.
class OthersIndex {
 public:
  // The members grouped by hash (in their order within a hash), and an
  // open-addressing table from each hash to its group.
  OthersIndex(std::span<const int32_t> ranks, int32_t size, Members members) : ranks_(ranks), size_(size) {
    byHash_.reserve(members.size());
    for (int32_t q : members) byHash_.push_back({hashOf(others(q)), q});
    std::stable_sort(byHash_.begin(), byHash_.end(), [](const Member& a, const Member& b) { return a.hash < b.hash; });
    size_t cells = 16;
    while (cells < kCellsPerEntry * members.size()) cells *= 2;
    groups_.assign(cells, Group{});
    for (size_t k = 0; k < byHash_.size(); ++k) {
      if (k > 0 && byHash_[k].hash == byHash_[k - 1].hash) continue;
      size_t i = home(byHash_[k].hash);
      while (groups_[i].end != 0) i = (i + 1) & (groups_.size() - 1);
      size_t end = k + 1;
      while (end < byHash_.size() && byHash_[end].hash == byHash_[k].hash) ++end;
      groups_[i] = Group{byHash_[k].hash, static_cast<uint32_t>(k), static_cast<uint32_t>(end)};
    }
  }
  OthersIndex(const OthersIndex&) = delete;
  OthersIndex& operator=(const OthersIndex&) = delete;

  // Adds `count` to every itemset whose other ranks are `chosen`.
  void add(std::span<const int32_t> chosen, uint64_t hash, int32_t count, std::vector<int32_t>& counts) const {
    for (size_t i = home(hash); groups_[i].end != 0; i = (i + 1) & (groups_.size() - 1)) {
      if (groups_[i].hash != hash) continue;
      for (uint32_t k = groups_[i].begin; k < groups_[i].end; ++k) {
        const int32_t q = byHash_[k].q;
        if (std::equal(chosen.begin(), chosen.end(), others(q).begin())) counts[q] += count;
      }
      return;
    }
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

  size_t home(uint64_t hash) const { return static_cast<size_t>(hash >> 32) & (groups_.size() - 1); }

  struct Member {
    uint64_t hash;
    int32_t q;
  };
  struct Group {
    uint64_t hash = 0;
    uint32_t begin = 0;  // its members: byHash_[begin..end)
    uint32_t end = 0;    // 0: an empty cell
  };
  std::span<const int32_t> ranks_;
  int32_t size_;
  std::vector<Member> byHash_;
  std::vector<Group> groups_;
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

// True when `from` and its ancestors carry every rank of `needed`
// (descending). Ranks fall on the way up: the walk stops at the first
// ancestor ranked below the next rank needed.
bool ancestorsHold(const FPTree& tree, int32_t from, std::span<const int32_t> needed) {
  size_t j = 0;
  for (int32_t p = from; p != FPTree::root && j < needed.size(); p = tree.up(p).parent) {
    const int32_t r = tree.up(p).rank;
    if (r == needed[j])
      ++j;
    else if (r < needed[j])
      return false;
  }
  return j == needed.size();
}

}  // namespace

// Per rank, over the nodes of its chain: how many, their paths' lengths
// (ancestors and the node) and their choices of 2..kMostChosen ancestors,
// summed in one pass over the nodes in index order. Estimates only: held in
// single precision, 20 bytes a rank side by side.
class ChainSums {
 public:
  static constexpr int32_t kMostChosen = 4;

  // C(d, k) = d (d - 1) ... (d - k + 1) / k!: a factor is 0 when d < k.
  ChainSums(const FPTree& tree, const std::vector<int32_t>& depth) : sums_(static_cast<size_t>(tree.headerSize())) {
    for (int32_t x = 1; x < tree.nodeCount(); ++x) {
      Sums& s = sums_[static_cast<size_t>(tree.up(x).rank)];
      const auto d = static_cast<float>(depth[x]);
      const float two = d * (d - 1) * 0.5F;
      const float three = two * (d - 2) * (1.0F / 3);
      s.nodes += 1;
      s.steps += d + 1;
      s.choices[0] += two;
      s.choices[1] += three;
      s.choices[2] += three * (d - 3) * 0.25F;
    }
  }
  ChainSums(const ChainSums&) = delete;
  ChainSums& operator=(const ChainSums&) = delete;

  double nodes(int32_t r) const { return sums_[static_cast<size_t>(r)].nodes; }
  double steps(int32_t r) const { return sums_[static_cast<size_t>(r)].steps; }
  // The sum over the chain of r of C(ancestors, k). REQUIRES: k <= kMostChosen.
  double choicesOf(int32_t r, int32_t k) const {
    if (k <= 0) return k == 0 ? nodes(r) : 0;
    if (k == 1) return steps(r) - nodes(r);
    return sums_[static_cast<size_t>(r)].choices[k - 2];
  }

 private:
  struct Sums {
    float nodes = 0;
    float steps = 0;
    float choices[kMostChosen - 1] = {};  // k = 2..kMostChosen
  };
  std::vector<Sums> sums_;  // by rank
};

namespace {

// One anchor's group: the way it is counted and that way's estimated steps.
struct AnchorPlan {
  int32_t anchor = 0;
  CountingWay way = CountingWay::kWalk;
  double cost = 0;
};

// Steps per itemset of the index that enumerate looks choices up in: its
// hash, its share of the sort by hash and its cell, each at a place of its own.
constexpr double kIndexSteps = 20;

// Steps per test of a path for a rank: a bit or a search in a table of the
// whole batch, not a mark of the path at hand.
constexpr double kPathTestSteps = 4;

// Other ranks of one group that mark holds as bits, at most.
constexpr size_t kMostBits = 64;

// Steps per member and chain node of mark: none for pairs (a member reads
// one sum), one mask test when the group surely needs at most kMostBits
// ranks, else a look-up per rank.
double markTestSteps(int32_t size, size_t members) {
  if (size == 2) return 0;
  return members * static_cast<size_t>(size - 1) <= kMostBits ? 1 : size;
}

// The sum over the chain of `anchor` of C(ancestors, k): from the sums when
// they hold k, else by walking the chain.
double chainChoices(const FPTree& tree, const TreeTables& tables, int32_t anchor, int32_t k) {
  if (k <= ChainSums::kMostChosen) return tables.chains().choicesOf(anchor, k);
  double sum = 0;
  for (int32_t n = tree.chain(anchor); n != kNoNode; n = tree.node(n).nodeLink) sum += choices(tables.depth()[n], k);
  return sum;
}

// The way pinned, or the one of the smallest estimated cost. Each way's
// cost is a sum over the anchor's chain nodes of terms linear in the number
// of members, so it is read from the chain's sums.
AnchorPlan planFor(const FPTree& tree, const TreeTables& tables, int32_t size, int32_t anchor, size_t members,
                   CountingWay way) {
  const ChainSums& chain = tables.chains();
  const auto m = static_cast<double>(members);
  const double steps = chain.steps(anchor);
  const double walkCost = m * steps;
  const double markCost = steps + m * (size + markTestSteps(size, members) * chain.nodes(anchor));
  const double enumerateCost = chainChoices(tree, tables, anchor, size - 1) * size + steps + m * kIndexSteps;
  // At most the anchor's paths are tested per itemset, each for the others.
  const double pathsCost = kPathTestSteps * m * (static_cast<double>(tables.paths().held(anchor)) * (size - 1) + size);
  if (way == CountingWay::kCheaper) {
    way = markCost < walkCost ? CountingWay::kMark : CountingWay::kWalk;
    if (enumerateCost < std::min(walkCost, markCost)) way = CountingWay::kEnumerate;
    if (pathsCost < std::min({walkCost, markCost, enumerateCost})) way = CountingWay::kPaths;
  }
  const double costs[] = {0, walkCost, markCost, enumerateCost, pathsCost};
  return {anchor, way, costs[static_cast<size_t>(way)]};
}

// Counts anchor groups into a count array shared with other counters, each
// of which counts other groups: the itemsets of a group are its own.
class AnchorCounter {
 public:
  AnchorCounter(const FPTree& tree, const ChainTable& chains, std::span<const int32_t> ranks, int32_t size,
                std::vector<int32_t>& counts)
      : tree_(tree), chains_(chains), ranks_(ranks), size_(size), counts_(counts) {}
  AnchorCounter(const AnchorCounter&) = delete;
  AnchorCounter& operator=(const AnchorCounter&) = delete;

  void countGroup(const AnchorPlan& plan, Members members) {
    switch (plan.way) {
      case CountingWay::kEnumerate:
        enumerate(plan.anchor, members);
        break;
      case CountingWay::kMark:
        if (size_ == 2)
          markPairs(plan.anchor, members);
        else if (!markByBits(plan.anchor, members))
          mark(plan.anchor, members);
        break;
      default:
        for (int32_t q : members) walk(plan.anchor, q);
    }
  }

 private:
  std::span<const int32_t> others(int32_t q) const {
    return ranks_.subspan(static_cast<size_t>(q) * size_ + 1, static_cast<size_t>(size_ - 1));
  }

  // The lowest of the members' other ranks: no path above it holds one.
  int32_t lowestOther(Members members) const {
    int32_t lowest = std::numeric_limits<int32_t>::max();
    for (int32_t q : members) lowest = std::min(lowest, others(q).back());
    return lowest;
  }

  // mark for pairs: each chain node adds its count at every rank on its
  // path down to the lowest a member needs; a member's count is the sum at
  // its other rank (the nodes of the anchor whose path holds it).
  void markPairs(int32_t anchor, Members members) {
    if (sums_.size() < static_cast<size_t>(anchor)) sums_.resize(static_cast<size_t>(anchor), 0);
    const int32_t lowest = lowestOther(members);
    for (const ChainTable::Link& x : chains_.chain(anchor)) {
      for (int32_t p = x.parent; p != FPTree::root; p = tree_.up(p).parent) {
        const NodeUp up = tree_.up(p);
        if (up.rank < lowest) break;
        sums_[up.rank] += x.count;
      }
    }
    for (int32_t q : members) counts_[q] += sums_[others(q)[0]];
    std::fill(sums_.begin() + lowest, sums_.begin() + anchor, 0);
  }

  // mark with each of the group's other ranks as a bit, when they are at
  // most kMostBits: a path's walk gathers the bits of the ranks it holds,
  // up to the lowest one any member needs, and each member is one mask.
  // False, with nothing counted, when they are more.
  bool markByBits(int32_t anchor, Members members) {
    if (bitOf_.size() < static_cast<size_t>(anchor)) bitOf_.resize(static_cast<size_t>(anchor), 0);
    bitRanks_.clear();
    // Stops at the first rank past kMostBits: a large group is seen to be
    // too wide after a few members, not after all of them.
    for (auto q = members.begin(); q != members.end() && bitRanks_.size() <= kMostBits; ++q) {
      for (int32_t r : others(*q)) {
        if (bitOf_[r] != 0) continue;
        bitOf_[r] = 1;  // seen; its own bit follows
        bitRanks_.push_back(r);
      }
    }
    const bool fits = bitRanks_.size() <= kMostBits;
    if (fits) {
      for (size_t k = 0; k < bitRanks_.size(); ++k) bitOf_[bitRanks_[k]] = uint64_t{1} << k;
      masks_.clear();
      for (int32_t q : members) {
        uint64_t mask = 0;
        for (int32_t r : others(q)) mask |= bitOf_[r];
        masks_.push_back(mask);
      }
      const int32_t lowest = lowestOther(members);
      const int32_t first = *members.begin();
      for (const ChainTable::Link& x : chains_.chain(anchor)) {
        uint64_t held = 0;
        for (int32_t p = x.parent; p != FPTree::root; p = tree_.up(p).parent) {
          const NodeUp up = tree_.up(p);
          if (up.rank < lowest) break;
          held |= bitOf_[up.rank];
        }
        for (size_t k = 0; k < masks_.size(); ++k)
          if ((held & masks_[k]) == masks_[k]) counts_[first + static_cast<int32_t>(k)] += x.count;
      }
    }
    for (int32_t r : bitRanks_) bitOf_[r] = 0;
    return fits;
  }

  void mark(int32_t anchor, Members members) {
    if (marks_.size() < static_cast<size_t>(anchor)) marks_.resize(static_cast<size_t>(anchor), 0);
    const int32_t lowest = lowestOther(members);
    for (const ChainTable::Link& x : chains_.chain(anchor)) {
      if (++stamp_ == 0) {  // a new path: the marks of the last one no longer count
        std::fill(marks_.begin(), marks_.end(), 0);
        stamp_ = 1;
      }
      for (int32_t p = x.parent; p != FPTree::root && tree_.up(p).rank >= lowest; p = tree_.up(p).parent)
        marks_[tree_.up(p).rank] = stamp_;
      for (int32_t q : members) {
        const auto o = others(q);
        if (std::all_of(o.begin(), o.end(), [&](int32_t r) { return marks_[r] == stamp_; })) counts_[q] += x.count;
      }
    }
  }

  void walk(int32_t anchor, int32_t q) {
    const auto needed = others(q);
    for (const ChainTable::Link& x : chains_.chain(anchor))
      if (ancestorsHold(tree_, x.parent, needed)) counts_[q] += x.count;
  }

  void enumerate(int32_t anchor, Members members) {
    const OthersIndex index(ranks_, size_, members);
    for (const ChainTable::Link& x : chains_.chain(anchor)) {
      path_.clear();
      for (int32_t p = x.parent; p != FPTree::root; p = tree_.up(p).parent) path_.push_back(tree_.up(p).rank);
      PathChoices(index, path_, size_ - 1, x.count, counts_).run();
    }
  }

  const FPTree& tree_;
  const ChainTable& chains_;
  std::span<const int32_t> ranks_;
  int32_t size_;
  std::vector<int32_t>& counts_;
  std::vector<int32_t> path_;
  std::vector<uint32_t> marks_;  // by rank: the stamp of the last path that holds it
  uint32_t stamp_ = 0;
  std::vector<int32_t> sums_;      // by rank: the pairs' sums of the group being marked, else 0
  std::vector<uint64_t> bitOf_;    // by rank: its bit in the group being marked, or 0
  std::vector<int32_t> bitRanks_;  // the ranks that have a bit
  std::vector<uint64_t> masks_;    // by member of the group: the bits of its other ranks
};

// The itemsets grouped by anchor, in anchor order (a counting sort: anchors
// are ranks), with their ranks copied into that order: the counting reads
// each group's ranks once per chain node, from one run of memory instead of
// from all over the caller's array. An itemset is named by its place in the
// groups; origin() gives its place in the caller's order.
class AnchorGroups {
 public:
  AnchorGroups(const FPTree& tree, std::span<const int32_t> ranks, int32_t size)
      : start_(static_cast<size_t>(tree.headerSize()) + 1, 0),
        origin_(ranks.size() / static_cast<size_t>(size)),
        ranks_(ranks.size()) {
    const auto width = static_cast<size_t>(size);
    const auto anchorOf = [&](size_t q) { return ranks[q * width]; };
    for (size_t q = 0; q < origin_.size(); ++q) ++start_[anchorOf(q) + 1];
    for (size_t r = 1; r < start_.size(); ++r) start_[r] += start_[r - 1];
    std::vector<int32_t> next(start_.begin(), start_.end() - 1);
    for (size_t q = 0; q < origin_.size(); ++q) {
      const auto at = static_cast<size_t>(next[anchorOf(q)]++);
      origin_[at] = static_cast<int32_t>(q);
      // A few ranks each: a loop, not a call to a copy routine.
      for (size_t j = 0; j < width; ++j) ranks_[at * width + j] = ranks[q * width + j];
    }
  }

  int32_t anchors() const { return static_cast<int32_t>(start_.size()) - 1; }
  // The ranks of every itemset, group after group.
  std::span<const int32_t> ranks() const { return ranks_; }
  // The places of the group of `anchor`.
  Members members(int32_t anchor) const { return {start_[anchor], start_[anchor + 1]}; }
  // The caller's index of the itemset at place p.
  int32_t origin(int32_t p) const { return origin_[static_cast<size_t>(p)]; }

 private:
  std::vector<int32_t> start_;   // by anchor: the first place of its group
  std::vector<int32_t> origin_;  // by place: the itemset's index in the caller's order
  std::vector<int32_t> ranks_;   // by place: the itemset's ranks
};

// Parts handed out per thread at most: a part that runs long is then made up
// for by the others.
constexpr size_t kPartsPerThread = 4;

// Where each part of `plans` ends: consecutive plans of at least `partCost`
// estimated steps together (the last may be less), at most `maxParts` parts.
std::vector<size_t> partEnds(const std::vector<AnchorPlan>& plans, double partCost, size_t maxParts) {
  double total = 0;
  for (const AnchorPlan& plan : plans) total += plan.cost;
  const double target = std::max(partCost, total / static_cast<double>(maxParts));
  std::vector<size_t> ends;
  double part = 0;
  for (size_t k = 0; k < plans.size(); ++k) {
    part += plans[k].cost;
    if (part < target) continue;
    ends.push_back(k + 1);
    part = 0;
  }
  if (ends.empty() || ends.back() != plans.size()) ends.push_back(plans.size());
  return ends;
}

// Itemsets per part of the sweep that tests them against the paths.
constexpr size_t kItemsetsPerSweep = 8192;

// counts[q] for every itemset q whose anchor is marked in `byPaths`, read
// from the paths in itemset order: the ranks are read one after the other,
// and what each test reads is the table's, small beside them.
void countEachByPaths(const PathTable& paths, std::span<const int32_t> ranks, int32_t size,
                      const std::vector<char>& byPaths, std::vector<int32_t>& counts, WorkerPool* helpers) {
  const auto width = static_cast<size_t>(size);
  const size_t parts = (counts.size() + kItemsetsPerSweep - 1) / kItemsetsPerSweep;
  forEachIndex(helpers, parts, [&](size_t part) {
    const size_t end = std::min(counts.size(), (part + 1) * kItemsetsPerSweep);
    for (size_t q = part * kItemsetsPerSweep; q < end; ++q)
      if (byPaths[static_cast<size_t>(ranks[q * width])] != 0) counts[q] = paths.count(ranks.subspan(q * width, width));
  });
}

}  // namespace

TreeTables::TreeTables(const FPTree& tree)
    : depth_(ancestorCounts(tree)),
      paths_(std::make_unique<const PathTable>(tree, depth_)),
      chains_(std::make_unique<const ChainSums>(tree, depth_)),
      chainTable_(tree) {}
TreeTables::~TreeTables() = default;
TreeTables::TreeTables(TreeTables&&) noexcept = default;
TreeTables& TreeTables::operator=(TreeTables&&) noexcept = default;

std::vector<int32_t> countByAnchor(const FPTree& tree, std::span<const int32_t> ranks, int32_t size, CountingWay way,
                                   const CountSpread& spread) {
  return countByAnchor(tree, TreeTables(tree), ranks, size, way, spread);
}

std::vector<int32_t> countByAnchor(const FPTree& tree, const TreeTables& tables, std::span<const int32_t> ranks,
                                   int32_t size, CountingWay way, const CountSpread& spread) {
  const AnchorGroups groups(tree, ranks, size);
  std::vector<AnchorPlan> plans;  // the groups counted group by group
  std::vector<char> byPaths(static_cast<size_t>(groups.anchors()), 0);
  for (int32_t r = 0; r < groups.anchors(); ++r) {
    if (groups.members(r).empty()) continue;
    const AnchorPlan plan = planFor(tree, tables, size, r, groups.members(r).size(), way);
    if (plan.way == CountingWay::kPaths)
      byPaths[static_cast<size_t>(r)] = 1;
    else
      plans.push_back(plan);
  }
  std::vector<int32_t> grouped(ranks.size() / static_cast<size_t>(size), 0);  // by place
  // Without helpers one part: every group in anchor order on this thread.
  const size_t maxParts =
      spread.helpers == nullptr ? 1 : kPartsPerThread * (static_cast<size_t>(spread.helpers->workers()) + 1);
  const std::vector<size_t> ends = partEnds(plans, spread.partCost, maxParts);
  forEachIndex(spread.helpers, ends.size(), [&](size_t part) {
    AnchorCounter counter(tree, tables.chainTable(), groups.ranks(), size, grouped);
    for (size_t k = part == 0 ? 0 : ends[part - 1]; k < ends[part]; ++k)
      counter.countGroup(plans[k], groups.members(plans[k].anchor));
  });
  countEachByPaths(tables.paths(), groups.ranks(), size, byPaths, grouped, spread.helpers);
  std::vector<int32_t> counts(grouped.size());
  for (size_t p = 0; p < grouped.size(); ++p)
    counts[static_cast<size_t>(groups.origin(static_cast<int32_t>(p)))] = grouped[p];
  return counts;
}

}  // namespace skarnel
