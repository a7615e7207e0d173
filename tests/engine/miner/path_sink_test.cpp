#include "engine/miner/path_sink.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <string>
#include <vector>

namespace skarnel {
namespace {

using Ints = std::vector<int32_t>;

// The subtree of node n as "item:count/leafCount(children...)".
std::string render(const FPTree& tree, int32_t n) {
  std::string s;
  for (int32_t c = tree.node(n).children; c != kNoNode; c = tree.node(c).nextSibling) {
    const FPNode& node = tree.node(c);
    if (!s.empty()) s += ",";
    s += std::to_string(node.item) + ":" + std::to_string(node.count) + "/" + std::to_string(node.leafCount);
    const std::string below = render(tree, c);
    if (!below.empty()) s += "(" + below + ")";
  }
  return s;
}

struct Path {
  Ints ranks;  // ascending
  int32_t count;
};

// Random paths over `ranks` ranks: sparse ones, prefixes 0..j (a tree of one
// path when they are all there is) and repeats, with every rank on a path.
std::vector<Path> randomPaths(std::mt19937& rng, int32_t ranks, bool prefixesOnly) {
  std::vector<Path> paths(1 + rng() % 40);
  for (Path& p : paths) {
    p.count = static_cast<int32_t>(1 + rng() % 9);
    if (prefixesOnly || rng() % 3 == 0) {
      const auto length = static_cast<int32_t>(rng() % (ranks + 1));
      for (int32_t r = 0; r < length; ++r) p.ranks.push_back(r);
    } else {
      const auto every = 1 + rng() % 6;
      for (int32_t r = 0; r < ranks; ++r)
        if (rng() % every == 0) p.ranks.push_back(r);
    }
  }
  if (rng() % 2 == 0) paths.push_back(paths.front());
  {  // every rank on a path: the shape is then the tree's
    Ints all(static_cast<size_t>(ranks));
    std::iota(all.begin(), all.end(), 0);
    paths.push_back(Path{all, 1});
  }
  std::shuffle(paths.begin(), paths.end(), rng);
  return paths;
}

// Each path given one of the three ways (bits, any order, ascending), over
// trees of up to 64 ranks and wider: with a tree, the sink builds what
// insert_tree of the same paths builds; without one, onePath says whether
// that tree is one path; kept (up to 64 ranks), the sink holds every
// non-empty path as bits in order, and insertKept then builds the same tree.
TEST(PathSink, BuildsTheTreeOrReadsItsShape) {
  std::mt19937 rng(515);
  PathSink sink;  // reused, as the growth does
  FPTree built(0);
  int onePaths = 0;
  for (int round = 0; round < 600; ++round) {
    const int32_t widths[] = {1, 5, 63, 64, 65, 130};
    const int32_t ranks = widths[round % 6];
    const std::vector<Path> paths = randomPaths(rng, ranks, round % 5 == 0);
    Ints items;
    for (int32_t r = 0; r < ranks; ++r) items.push_back(1000 + 7 * r);
    FPTree oracle(ranks);
    const std::string where = "round " + std::to_string(round) + ", " + std::to_string(ranks) + " ranks";
    for (const int mode : {0, 1, 2}) {  // the tree, the shape only, kept
      const bool shapeOnly = mode == 1;
      if (mode == 2 && ranks > PathSink::kBitRanks) continue;
      if (mode == 2)
        sink.startKept(built, items);
      else
        sink.start(shapeOnly ? nullptr : &built, items);
      for (const Path& p : paths) {
        if (mode == 0) {
          Ints pathItems;
          for (int32_t r : p.ranks) pathItems.push_back(items[static_cast<size_t>(r)]);
          oracle.insert_tree(pathItems, p.ranks, p.count);
        }
        Ints shuffled = p.ranks;
        std::shuffle(shuffled.begin(), shuffled.end(), rng);
        const auto way = rng() % 3;
        if (way == 0 && ranks <= PathSink::kBitRanks) {
          uint64_t bits = 0;
          for (int32_t r : p.ranks) bits |= uint64_t{1} << r;
          sink.addBits(bits, p.count);
        } else if (way == 1) {
          sink.add(shuffled, p.count);
        } else {
          sink.addSorted(p.ranks, p.count);
        }
      }
      if (mode == 0) {
        EXPECT_EQ(render(built, FPTree::root), render(oracle, FPTree::root)) << where;
        continue;
      }
      if (mode == 1) {
        EXPECT_EQ(sink.onePath(), oracle.singlePath()) << where;
        continue;
      }
      std::vector<PathSink::KeptPath> expected;
      for (const Path& p : paths) {
        uint64_t bits = 0;
        for (int32_t r : p.ranks) bits |= uint64_t{1} << r;
        if (bits != 0) expected.push_back(PathSink::KeptPath{bits, p.count});
      }
      ASSERT_EQ(sink.kept().size(), expected.size()) << where;
      for (size_t k = 0; k < expected.size(); ++k) {
        EXPECT_EQ(sink.kept()[k].ranks, expected[k].ranks) << where << ", path " << k;
        EXPECT_EQ(sink.kept()[k].count, expected[k].count) << where << ", path " << k;
      }
      EXPECT_EQ(built.nodeCount(), 1) << where;  // nothing inserted until insertKept
      sink.insertKept();
    }
    onePaths += oracle.singlePath() ? 1 : 0;
    EXPECT_EQ(render(built, FPTree::root), render(oracle, FPTree::root)) << where;
    ASSERT_EQ(built.headerSize(), ranks) << where;
    for (int32_t r = 0; r < ranks; ++r) {
      EXPECT_EQ(built.chainTotal(r), oracle.chainTotal(r)) << where << ", rank " << r;
      EXPECT_EQ(built.headerItem(r), oracle.headerItem(r)) << where << ", rank " << r;
    }
  }
  EXPECT_GT(onePaths, 100);  // both shapes were met
  EXPECT_LT(onePaths, 500);
}

}  // namespace
}  // namespace skarnel
