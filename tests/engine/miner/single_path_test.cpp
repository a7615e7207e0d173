// The offers of single paths against the literal recursion, which visits
// every subset of the path and offers it alone: after every path the same
// thresholds, and per list the same number of entries and the same cut, node
// by node.
#include "engine/miner/single_path.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "support/miner_test_support.h"

namespace skarnel {
namespace {

using miner_test::Ints;

// The lists and thresholds a path is offered to.
struct ListSetup {
  int32_t realK = 2;
  int32_t N = 1;
  Ints limit;  // by size index
  int32_t start = 1;
  int32_t oldThreshold = INT32_MAX;
  Ints keepFrom;  // empty, or by size index
  size_t budgetIds = SIZE_MAX;
  int32_t kd = 0;
  std::function<int32_t(int32_t)> floorOf;
};

struct State {
  Thresholds thresholds;
  LargeItemsetLists lists;
};

State stateOf(const ListSetup& s) {
  State st;
  st.thresholds.thresholdK.assign(static_cast<size_t>(s.realK) + 1, 0);
  for (int32_t d = 1; d < s.realK; ++d) st.thresholds.thresholdK[d] = s.start;
  st.thresholds.threshold = st.thresholds.minFrom(1);
  const Ints kd(static_cast<size_t>(s.realK), s.kd);
  st.lists = LargeItemsetLists(s.realK, s.limit, s.N, s.keepFrom, s.budgetIds, s.floorOf ? kd : Ints{}, s.floorOf);
  return st;
}

// The literal recursion: each subset alone, in the order of its positions.
void literalCombine(const Ints& items, const Ints& counts, size_t start, const Ints& prefix, int32_t d,
                    const ListSetup& s, State& st) {
  if (d >= s.realK) return;
  for (size_t i = start; i < items.size(); ++i) {
    Ints itemset{items[i]};
    itemset.insert(itemset.end(), prefix.begin(), prefix.end());
    if (d >= 1 && counts[i] < s.oldThreshold && counts[i] >= st.thresholds.thresholdK[d])
      st.lists.addToLargeList(itemset, counts[i], d, st.thresholds);
    literalCombine(items, counts, i + 1, itemset, d + 1, s, st);
  }
}

// By position, the end of the run of equal counts holding it.
Ints runEndsOf(const Ints& counts) {
  Ints ends(counts.size());
  for (size_t k = counts.size(); k-- > 0;)
    ends[k] = k + 1 < counts.size() && counts[k + 1] == counts[k] ? ends[k + 1] : static_cast<int32_t>(k + 1);
  return ends;
}

void expectSameLists(const State& fast, const State& literal, int32_t realK, const std::string& where) {
  ASSERT_EQ(fast.thresholds.thresholdK, literal.thresholds.thresholdK) << where;
  ASSERT_EQ(fast.thresholds.threshold, literal.thresholds.threshold) << where;
  for (int32_t d = 1; d < realK; ++d) {
    const LargeItemsetList& a = fast.lists.list(d);
    const LargeItemsetList& b = literal.lists.list(d);
    ASSERT_EQ(a.numLarge(), b.numLarge()) << where << ", d " << d;
    ASSERT_EQ(a.cutCount(), b.cutCount()) << where << ", d " << d;
    ASSERT_EQ(a.overflowed(), b.overflowed()) << where << ", d " << d;
    if (a.overflowed()) continue;
    const std::vector<LargeItemsetNode> x = a.cut();
    const std::vector<LargeItemsetNode> y = b.cut();
    ASSERT_EQ(x.size(), y.size()) << where << ", d " << d;
    for (size_t k = 0; k < x.size(); ++k) {
      EXPECT_EQ(x[k].count, y[k].count) << where << ", d " << d << ", node " << k;
      EXPECT_EQ(x[k].items, y[k].items) << where << ", d " << d << ", node " << k;
    }
  }
}

// Counts that never rise, falling by 1..fall or staying equal with
// probability `plateau`.
Ints randomCounts(std::mt19937& rng, size_t length, int32_t top, double plateau, int32_t fall) {
  std::bernoulli_distribution stay(plateau);
  Ints counts{top};
  while (counts.size() < length) {
    const int32_t step = stay(rng) ? 0 : 1 + static_cast<int32_t>(rng() % static_cast<uint32_t>(fall));
    counts.push_back(std::max(counts.back() - step, 1));
  }
  return counts;
}

ListSetup randomSetup(std::mt19937& rng, int32_t top) {
  ListSetup s;
  s.realK = 2 + static_cast<int32_t>(rng() % 4);
  s.N = 1 + static_cast<int32_t>(rng() % (rng() % 2 == 0 ? 5 : 40));  // a few: thresholds rise within a path
  s.limit.assign(static_cast<size_t>(s.realK), 0);
  for (int32_t d = 1; d < s.realK; ++d) s.limit[d] = static_cast<int32_t>(rng() % (s.N + 1));
  s.start = 1 + static_cast<int32_t>(rng() % static_cast<uint32_t>(top));
  if (rng() % 4 == 0) s.oldThreshold = top / 2 + static_cast<int32_t>(rng() % static_cast<uint32_t>(top));
  if (rng() % 5 == 0) {
    s.keepFrom.assign(static_cast<size_t>(s.realK), 0);
    for (int32_t& k : s.keepFrom) k = static_cast<int32_t>(rng() % static_cast<uint32_t>(top + 1));
  }
  if (rng() % 6 == 0) s.budgetIds = 8 + rng() % 200;
  const auto& floors = miner_test::callerFloors();
  const size_t pick = rng() % (floors.size() + 2);  // two chances in five of no caller floor
  if (pick < floors.size()) {
    s.kd = 1 + static_cast<int32_t>(rng() % static_cast<uint32_t>(s.N + 5));  // above N: no floor
    s.floorOf = floors[pick].second;
  }
  return s;
}

// Paths long and short, with plateaus of every length, at every depth, one
// after another into the same lists: the lists also hold what earlier paths
// entered when the next one is counted.
TEST(SinglePathOffers, MatchTheLiteralRecursionOnRandomPaths) {
  std::mt19937 rng(2207);
  for (int round = 0; round < 600; ++round) {
    const int32_t top = 2 + static_cast<int32_t>(rng() % 300);
    const ListSetup s = randomSetup(rng, top);
    State fast = stateOf(s);
    State literal = stateOf(s);
    SinglePathOffers offers(s.realK, s.oldThreshold, fast.thresholds, fast.lists);
    const int paths = 1 + static_cast<int>(rng() % 8);
    int32_t next = 0;  // ids never repeat, so any misplaced node shows
    for (int p = 0; p < paths; ++p) {
      const std::string where = "round " + std::to_string(round) + ", path " + std::to_string(p);
      const auto length = static_cast<size_t>(1 + rng() % (round % 5 == 0 ? 40 : 16));
      const double plateau = std::uniform_real_distribution<double>(0.0, 0.95)(rng);
      const int32_t fall = 1 + static_cast<int32_t>(rng() % 8);
      const Ints counts =
          randomCounts(rng, length, 1 + static_cast<int32_t>(rng() % static_cast<uint32_t>(top)), plateau, fall);
      Ints items(length);
      for (int32_t& id : items) id = next++;
      const int32_t d = static_cast<int32_t>(rng() % static_cast<uint32_t>(s.realK));
      Ints prefix(static_cast<size_t>(d));
      for (int32_t& id : prefix) id = next++;
      const Ints runEnds = runEndsOf(counts);
      offers.offerAll(SinglePath{items, counts, runEnds}, prefix, d);
      literalCombine(items, counts, 0, prefix, d, s, literal);
      expectSameLists(fast, literal, s.realK, where);
    }
  }
}

// Plateaus the counting takes whole, against the number of subsets: a path
// of L equal counts enters C(L, r) itemsets into the list of r more items
// than the prefix, stored or not.
TEST(SinglePathOffers, EqualCountsEnterEverySubset) {
  struct Row {
    const char* name;
    int32_t length, d, kd;
    Ints entered;  // by size index
  } rows[] = {
      {"30 equal, from the root, all counted", 30, 0, 1, {0, 435, 4060, 27405}},
      {"30 equal, below a pair, all counted", 30, 2, 1, {0, 0, 30, 435}},
      {"12 equal, from the root, all stored", 12, 0, 0, {0, 66, 220, 495}},
  };
  for (const Row& r : rows) {
    ListSetup s;
    s.realK = 4;
    s.N = 20;
    s.limit = {0, 20, 20, 20};
    if (r.kd > 0) {
      s.kd = r.kd;
      s.floorOf = [](int32_t) { return 1000; };  // above every count: nothing is stored
    }
    State fast = stateOf(s);
    State literal = stateOf(s);
    const Ints counts(static_cast<size_t>(r.length), 50);
    Ints items(counts.size());
    for (size_t k = 0; k < items.size(); ++k) items[k] = static_cast<int32_t>(k);
    const Ints prefix(static_cast<size_t>(r.d), 99);
    const Ints runEnds = runEndsOf(counts);
    SinglePathOffers(s.realK, s.oldThreshold, fast.thresholds, fast.lists)
        .offerAll(SinglePath{items, counts, runEnds}, prefix, r.d);
    literalCombine(items, counts, 0, prefix, r.d, s, literal);
    for (int32_t d = 1; d < s.realK; ++d) EXPECT_EQ(fast.lists.numLarge(d), r.entered[d]) << r.name << ", d " << d;
    expectSameLists(fast, literal, s.realK, r.name);
  }
}

}  // namespace
}  // namespace skarnel
