// Where the paths of one conditional tree go, one after another: into the
// tree, or, at the last depth of the growth (where a tree is read only for
// its chain totals and whether it is one path), into a check of its shape
// alone, so that the tree is not built; or, for a tree of at most kBitRanks
// ranks one depth above the last, kept as sets of ranks, from which the
// growth may read the tree's chains without building it.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <span>
#include <vector>

#include "engine/miner/fp_tree.h"

namespace skarnel {

class PathSink {
 public:
  // Paths as bits take trees of at most this many ranks.
  static constexpr int32_t kBitRanks = 64;

  // Starts a tree over the ranks 0..items.size()-1, rank k standing for
  // items[k]: `tree` is reset to them and takes the paths, or, when it is
  // null, only their shape is kept. `items` must outlive the paths.
  void start(FPTree* tree, std::span<const int32_t> items);
  // The same, the paths kept as bits (kept()) until insertKept() puts them
  // into `tree`. REQUIRES: items.size() <= kBitRanks.
  void startKept(FPTree& tree, std::span<const int32_t> items);

  // A path kept: bit k of `ranks` stands for rank k.
  struct KeptPath {
    uint64_t ranks;
    int32_t count;
  };
  // The paths kept since startKept, in the order they came.
  std::span<const KeptPath> kept() const { return kept_; }
  // Inserts the paths kept into the tree, in that order: the tree that
  // start(&tree, items) and the same paths would have built.
  void insertKept();

  // The path of the ranks set in `bits` (bit k: rank k), with `count`.
  // REQUIRES: at most kBitRanks ranks. An empty path (bits 0) is left out.
  void addBits(uint64_t bits, int32_t count) {
    if (bits == 0) return;
    if (keeping_) {
      kept_.push_back(KeptPath{bits, count});
      return;
    }
    if (tree_ == nullptr) {
      onePath_ = onePath_ && (bits & (bits + 1)) == 0;
      return;
    }
    insertBits(bits, count);
  }
  // The path of `ranks` (distinct, any order: sorted in place when the tree
  // takes them), with `count`. An empty path is left out.
  void add(std::span<int32_t> ranks, int32_t count) {
    if (ranks.empty()) return;
    if (keeping_) {
      keep(ranks, count);
      return;
    }
    if (tree_ == nullptr) {
      onePath_ = onePath_ && *std::max_element(ranks.begin(), ranks.end()) + 1 == static_cast<int32_t>(ranks.size());
      return;
    }
    std::sort(ranks.begin(), ranks.end());
    insert(ranks, count);
  }
  // The same for ranks already ascending.
  void addSorted(std::span<const int32_t> ranks, int32_t count) {
    if (ranks.empty()) return;
    if (keeping_) {
      keep(ranks, count);
      return;
    }
    if (tree_ == nullptr) {
      onePath_ = onePath_ && ranks.back() + 1 == static_cast<int32_t>(ranks.size());
      return;
    }
    insert(ranks, count);
  }

  // Whether every path so far is the ranks 0..j for some j: when every rank
  // is on a path, whether the tree is one path.
  bool onePath() const { return onePath_; }

 private:
  void keep(std::span<const int32_t> ranks, int32_t count) {
    uint64_t bits = 0;
    for (const int32_t r : ranks) bits |= uint64_t{1} << r;
    kept_.push_back(KeptPath{bits, count});
  }
  void insertBits(uint64_t bits, int32_t count) {
    ranks_.clear();
    for (; bits != 0; bits &= bits - 1) ranks_.push_back(std::countr_zero(bits));
    insert(ranks_, count);
  }
  // Into the tree, rank k as items_[k].
  void insert(std::span<const int32_t> ranks, int32_t count) {
    pathItems_.clear();
    for (const int32_t r : ranks) pathItems_.push_back(items_[r]);
    tree_->insert_tree(pathItems_, ranks, count);
  }

  FPTree* tree_ = nullptr;  // not owned; null: the shape only
  std::span<const int32_t> items_;
  bool onePath_ = true;
  bool keeping_ = false;  // the paths go to kept_
  std::vector<KeptPath> kept_;
  std::vector<int32_t> ranks_;  // one path while it is inserted
  std::vector<int32_t> pathItems_;
};

}  // namespace skarnel
