// Helpers of the miner tests: random transactions, the miner written out
// step by step (linear scans, linked-list insertion, full sorts) as the
// oracle of the fast one, and the comparison of the two.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <list>
#include <random>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "engine/miner/bomo.h"
#include "engine/miner/first_pass.h"
#include "engine/miner/fp_tree.h"
#include "engine/miner/leading_counts.h"
#include "engine/sorting.h"
#include "engine/transactions.h"
#include "support/transaction_data.h"

namespace skarnel::miner_test {

using Ints = std::vector<int32_t>;
using testing::Transactions;

// Random transactions of distinct ids; item id i is drawn with a weight that
// falls with i, so supports spread and also tie.
inline Transactions randomTransactions(std::mt19937& rng, int32_t numItem, int32_t count, int32_t maxLength) {
  Transactions ts;
  std::uniform_int_distribution<int32_t> lengthOf(1, std::min(maxLength, numItem));
  std::vector<double> weights;
  for (int32_t i = 0; i < numItem; ++i) weights.push_back(1.0 / (1 + i % 7));
  for (int32_t t = 0; t < count; ++t) {
    std::discrete_distribution<int32_t> pick(weights.begin(), weights.end());
    std::set<int32_t> chosen;
    const int32_t length = lengthOf(rng);
    while (static_cast<int32_t>(chosen.size()) < length) chosen.insert(pick(rng));
    Ints items(chosen.begin(), chosen.end());
    std::shuffle(items.begin(), items.end(), rng);
    ts.push_back(items);
  }
  return ts;
}

// ---- The miner written out step by step, kept as the oracle of the fast one.

struct LiteralNode {
  int32_t count;
  Ints items;
};

class LiteralMiner {
 public:
  // pass1 is shared (its own tests pin it), always keeping its tables by
  // item id; everything after it is literal.
  LiteralMiner(const TransactionBlock& range, int32_t N, int32_t expectedK, int32_t numItem, int32_t oldThreshold)
      : N_(N),
        oldThreshold_(oldThreshold),
        pass_(pass1(range, N, expectedK, numItem, INT32_MAX)),
        realK_(pass_.realK),
        tree_(pass_.headerTableSize) {
    startHeader_ = pass_.headerTableSize / 2;
    buildTree(range);
    initThresholdK();
    lists_.resize(static_cast<size_t>(realK_));
    FPgrowth(tree_, pass_.headerTableSize, {}, 0);
  }

  const std::list<LiteralNode>& list(int32_t d) const { return lists_[d]; }
  const Ints& thresholdK() const { return thresholdK_; }
  int32_t threshold() const { return threshold_; }
  const FirstPass& pass() const { return pass_; }
  const FPTree& tree() const { return tree_; }

  // T0 by the slot array of N + 1 entries, re-sorted for every node.
  static int32_t literalT0(const FPTree& tree, int32_t realK, int32_t N) {
    Ints arr(static_cast<size_t>(N) + 1, 1);
    visitTree(tree, FPTree::root, 0, realK, arr);
    return arr[N - 1];
  }

  // The list insertion: before the first node whose count is <= the new one.
  static void insertLiteral(std::list<LiteralNode>& list, const LiteralNode& node) {
    auto at = list.begin();
    while (at != list.end() && at->count > node.count) ++at;
    list.insert(at, node);
  }

  // The extraction's walk: node N's count is the cut count; the walk stops at
  // the first later node below it.
  static std::vector<const LiteralNode*> literalCut(const std::list<LiteralNode>& list, int32_t N) {
    std::vector<const LiteralNode*> walked;
    int32_t cut = 0;
    int32_t number = 0;
    for (const LiteralNode& node : list) {
      ++number;
      if (number == N) cut = node.count;
      if (number > N && node.count < cut) break;
      walked.push_back(&node);
    }
    return walked;
  }

  // The limit-th node's count (the first node's when limit <= 1).
  static int32_t limitCount(const std::list<LiteralNode>& list, int32_t limit) {
    auto at = list.begin();
    for (int32_t k = 1; k < limit; ++k) ++at;
    return at->count;
  }

 private:
  static void visitTree(const FPTree& tree, int32_t node, int32_t depth, int32_t realK, Ints& arr) {
    const auto N = static_cast<int32_t>(arr.size()) - 1;
    for (int32_t c = tree.node(node).children; c != kNoNode; c = tree.node(c).nextSibling) {
      if (depth == realK - 1) {
        arr[N] = tree.node(c).count;
        q_sort2(arr.data(), 0, N, N + 1);
      } else {
        visitTree(tree, c, depth + 1, realK, arr);
      }
    }
  }

  void buildTree(const TransactionBlock& range) {
    for (int32_t t = 0; t < range.size(); ++t) {
      Ints items;
      Ints ranks;
      for (int32_t id : range[t]) {
        for (int32_t r = 0; r < pass_.headerTableSize; ++r) {
          if (pass_.largeItem1[r] == id) {
            items.push_back(id);
            ranks.push_back(r);
            break;
          }
        }
      }
      const auto n = static_cast<int32_t>(ranks.size());
      q_sortA(ranks.data(), items.data(), 0, n - 1, n);
      tree_.insert_tree(items, ranks, 1);
    }
  }

  void initThresholdK() {
    thresholdK_.assign(static_cast<size_t>(realK_) + 1, 0);
    threshold_ = 1;
    const int32_t t0 = literalT0(tree_, realK_, N_);
    for (int32_t d = 1; d < realK_; ++d) thresholdK_[d] = t0;
    if (realK_ > 1) threshold_ = thresholdK_[realK_ - 1];
  }

  void addToLargeList(const Ints& items, int32_t count, int32_t d) {
    insertLiteral(lists_[d], {count, Ints(items.begin(), items.begin() + d + 1)});
    const auto numLarge = static_cast<int32_t>(lists_[d].size());
    if (numLarge < pass_.limit[d]) return;
    const int32_t c = limitCount(lists_[d], pass_.limit[d]);
    if (c <= thresholdK_[d]) return;
    thresholdK_[d] = c;
    threshold_ = *std::min_element(thresholdK_.begin() + 1, thresholdK_.begin() + realK_);
  }

  void offer(const Ints& itemset, int32_t count, int32_t d) {
    if (d >= 1 && count < oldThreshold_ && count >= thresholdK_[d]) addToLargeList(itemset, count, d);
  }

  static int32_t chainSum(const FPTree& tree, int32_t r) {
    int32_t total = 0;
    for (int32_t x = tree.chain(r); x != kNoNode; x = tree.node(x).nodeLink) total += tree.node(x).count;
    return total;
  }

  void FPgrowth(const FPTree& tree, int32_t n, const Ints& prefix, int32_t d) {
    int32_t s = startHeader_;
    if (d >= realK_) return;
    if (tree.singlePath()) {
      Ints items;
      Ints counts;
      for (int32_t x = tree.node(FPTree::root).children; x != kNoNode; x = tree.node(x).children) {
        items.push_back(tree.node(x).item);
        counts.push_back(tree.node(x).count);
      }
      combine(items, counts, 0, static_cast<int32_t>(items.size()), prefix, d);
      return;
    }
    Ints ext = withFreeFront(prefix);
    Ints counts(static_cast<size_t>(n));
    Ints condItems(static_cast<size_t>(n), -7);  // never reset between the entries
    if (s > n) s = n;
    for (int32_t i = s - 1; i >= 0; --i) itemStep(tree, n, i, ext, counts, condItems, d);
    for (int32_t i = s; i < n; ++i) {
      if (chainSum(tree, i) < threshold_) break;
      itemStep(tree, n, i, ext, counts, condItems, d);
    }
  }

  void itemStep(const FPTree& tree, int32_t n, int32_t i, Ints& ext, Ints& counts, Ints& condItems, int32_t d) {
    ext[0] = tree.headerItem(i);
    const int32_t total = chainSum(tree, i);
    offer(ext, total, d);
    std::fill(counts.begin(), counts.end(), 0);
    int32_t m = 0;
    for (int32_t x = tree.chain(i); x != kNoNode; x = tree.node(x).nodeLink) {
      for (int32_t a = tree.up(x).parent; a != FPTree::root; a = tree.up(a).parent) {
        int32_t k = 0;
        while (tree.headerItem(k) != tree.node(a).item) ++k;
        const int32_t before = counts[k];
        counts[k] += tree.node(x).count;
        if (counts[k] >= threshold_ && before < threshold_) {
          condItems[k] = tree.node(a).item;
          ++m;
        }
      }
    }
    if (m == 0) return;
    q_sortD(counts.data(), condItems.data(), 0, n - 1, n);
    FPTree conTree(m);
    buildConTree(conTree, m, condItems, tree, i);
    FPgrowth(conTree, m, ext, d + 1);
  }

  static void buildConTree(FPTree& conTree, int32_t m, const Ints& condItems, const FPTree& tree, int32_t i) {
    for (int32_t x = tree.chain(i); x != kNoNode; x = tree.node(x).nodeLink) {
      Ints items;
      Ints ranks;
      for (int32_t a = tree.up(x).parent; a != FPTree::root; a = tree.up(a).parent) {
        for (int32_t k = 0; k < m; ++k) {
          if (condItems[k] == tree.node(a).item) {
            items.push_back(tree.node(a).item);
            ranks.push_back(k);
            break;
          }
        }
      }
      const auto len = static_cast<int32_t>(items.size());
      q_sortA(ranks.data(), items.data(), 0, len - 1, len);
      conTree.insert_tree(items, ranks, tree.node(x).count);
    }
  }

  // The prefix behind a free position 0.
  static Ints withFreeFront(const Ints& prefix) {
    Ints extended(1, 0);
    extended.insert(extended.end(), prefix.begin(), prefix.end());
    return extended;
  }

  void combine(const Ints& items, const Ints& counts, int32_t start, int32_t end, const Ints& prefix, int32_t d) {
    if (d >= realK_ || start == end) return;
    Ints array = withFreeFront(prefix);
    for (int32_t i = start; i < end; ++i) {
      array[0] = items[i];
      offer(array, counts[i], d);
      combine(items, counts, i + 1, end, array, d + 1);
    }
  }

  int32_t N_;
  int32_t oldThreshold_;
  FirstPass pass_;
  int32_t realK_;
  FPTree tree_;
  int32_t startHeader_ = 0;
  Ints thresholdK_;
  int32_t threshold_ = 1;
  std::vector<std::list<LiteralNode>> lists_;
};

// The fast miner's `run` left what the literal miner left on the same range
// with the same K `N`: the thresholds, no overflowed list, and per size index
// the list's length and its extracted cut, node by node (count and items).
inline void expectSameAsLiteral(const MinerRun& run, const LiteralMiner& literal, int32_t N, const std::string& where) {
  EXPECT_EQ(run.thresholds.thresholdK, literal.thresholdK()) << where;
  EXPECT_EQ(run.thresholds.threshold, literal.threshold()) << where;
  EXPECT_FALSE(run.lists.overflowed()) << where;
  for (int32_t d = 1; d < run.firstPass.realK; ++d) {
    const LargeItemsetList& list = run.lists.list(d);
    EXPECT_EQ(static_cast<size_t>(list.numLarge()), literal.list(d).size()) << where << ", d " << d;
    const auto walked = LiteralMiner::literalCut(literal.list(d), N);
    const std::vector<LargeItemsetNode> cut = list.cut();
    EXPECT_EQ(cut.size(), walked.size()) << where << ", d " << d;
    for (size_t k = 0; k < std::min(cut.size(), walked.size()); ++k) {
      EXPECT_EQ(cut[k].count, walked[k]->count) << where << ", d " << d << ", node " << k;
      EXPECT_TRUE(std::equal(walked[k]->items.begin(), walked[k]->items.end(), cut[k].items.begin()))
          << where << ", d " << d << ", node " << k;
    }
  }
}

// Floors a caller may keep results by: non-decreasing, never above the count.
inline const std::vector<std::pair<const char*, std::function<int32_t(int32_t)>>>& callerFloors() {
  static const std::vector<std::pair<const char*, std::function<int32_t(int32_t)>>> floors{
      {"floor v", [](int32_t v) { return v; }},
      {"floor v/2", [](int32_t v) { return v / 2; }},
      {"floor v-2", [](int32_t v) { return std::max(v - 2, 0); }}};
  return floors;
}

// What the floored runs of expectFloorKeepsTheLeadingResults did.
struct FlooredRuns {
  int32_t bounded = 0;   // sizes whose leading counts' bound was above 0
  int32_t anyOrder = 0;  // runs kept whose growth took blocks in any order
  int32_t undone = 0;    // runs whose growth in any order was run again in the literal order
  FlooredRuns& operator+=(const FlooredRuns& o) {
    bounded += o.bounded;
    anyOrder += o.anyOrder;
    undone += o.undone;
    return *this;
  }
};

// A run with the caller floor (kd for every size, floorOf) and a storing
// budget of `budgetIds` ids per list against the same run without either, the floored run's entries in the literal
// order: the same thresholds and list lengths, and per size the leading nodes of the whole cut whose count reaches
// floorOf(its kd-th count) (every node when it has fewer than kd, or kd exceeds N); and the leading counts' bound holds
// on the literal miner's whole lists: the kd-th count reaches it, or no node lies below it. The floored run with the
// entries it may take in any order keeps the same nodes and thresholds (its list lengths may differ).
inline FlooredRuns expectFloorKeepsTheLeadingResults(const TransactionBlock& block, const LiteralMiner& literal,
                                                     int32_t N, int32_t expectedK, int32_t numItem,
                                                     int32_t oldThreshold, int32_t kd,
                                                     const std::function<int32_t(int32_t)>& floorOf,
                                                     const std::string& where, size_t budgetIds = kStoreBudgetIds) {
  const MinerRun whole = mine(block, N, expectedK, numItem, oldThreshold);
  ResultFloor floor;
  floor.kd.assign(static_cast<size_t>(std::max(whole.firstPass.realK, 1)) + 1, kd);
  floor.floorOf = floorOf;
  floor.anyOrderBelowFloors = false;
  const MinerRun floored = mine(block, N, expectedK, numItem, oldThreshold, budgetIds, floor);
  floor.anyOrderBelowFloors = true;
  const MinerRun anyOrder = mine(block, N, expectedK, numItem, oldThreshold, budgetIds, floor);
  EXPECT_FALSE(floored.grewInAnyOrder) << where;
  EXPECT_EQ(floored.thresholds.thresholdK, whole.thresholds.thresholdK) << where;
  EXPECT_EQ(anyOrder.thresholds.thresholdK, whole.thresholds.thresholdK) << where << ", any order";
  FlooredRuns runs{0, anyOrder.grewInAnyOrder ? 1 : 0, anyOrder.anyOrderUndone ? 1 : 0};
  const std::vector<int32_t> bounds = leadingKdCounts(block, whole.firstPass, floor.kd, oldThreshold);
  for (int32_t d = 1; d < whole.firstPass.realK; ++d) {
    const std::string at = where + ", d " + std::to_string(d);
    const std::vector<LargeItemsetNode> all = whole.lists.list(d).cut();
    const std::vector<LargeItemsetNode> kept = floored.lists.list(d).cut();
    EXPECT_EQ(floored.lists.numLarge(d), whole.lists.numLarge(d)) << at;
    size_t want = all.size();
    if (kd <= std::max(N, 1) && all.size() >= static_cast<size_t>(kd)) {
      const int32_t cut = floorOf(all[static_cast<size_t>(kd) - 1].count);
      want = static_cast<size_t>(std::count_if(all.begin(), all.end(), [&](const auto& n) { return n.count >= cut; }));
    }
    EXPECT_EQ(kept.size(), want) << at;
    for (size_t k = 0; k < std::min(kept.size(), want); ++k) {
      EXPECT_EQ(kept[k].count, all[k].count) << at << ", node " << k;
      EXPECT_EQ(kept[k].items, all[k].items) << at << ", node " << k;
    }
    const std::vector<LargeItemsetNode> keptInAnyOrder = anyOrder.lists.list(d).cut();
    EXPECT_EQ(keptInAnyOrder.size(), kept.size()) << at << ", any order";
    for (size_t k = 0; k < std::min(kept.size(), keptInAnyOrder.size()); ++k) {
      EXPECT_EQ(keptInAnyOrder[k].count, kept[k].count) << at << ", any order, node " << k;
      EXPECT_EQ(keptInAnyOrder[k].items, kept[k].items) << at << ", any order, node " << k;
    }
    const int32_t bound = bounds[static_cast<size_t>(d)];
    runs.bounded += bound > 0 ? 1 : 0;
    const std::list<LiteralNode>& entered = literal.list(d);
    const bool reached =
        entered.size() >= static_cast<size_t>(kd) && std::next(entered.begin(), kd - 1)->count >= bound;
    const bool noneBelow = entered.empty() || entered.back().count >= bound;
    EXPECT_TRUE(reached || noneBelow) << at << ": bound " << bound;
  }
  return runs;
}

}  // namespace skarnel::miner_test
