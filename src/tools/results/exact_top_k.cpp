#include "tools/results/exact_top_k.h"

#include <algorithm>
#include <functional>
#include <limits>
#include <queue>
#include <set>
#include <span>

namespace skarnel::tools {

namespace {

constexpr int32_t kNone = -1;
constexpr int32_t kRoot = 0;
// A size's found itemsets are cut back to its threshold once they outgrow
// this many times K (and twice what the last cut left).
constexpr size_t kCompactFactor = 4;

struct Node {
  int32_t item = kNone;  // local index in the tree
  int32_t count = 0;
  int32_t parent = kNone;
  int32_t next = kNone;     // next node of the same item
  int32_t child = kNone;    // first child
  int32_t sibling = kNone;  // next child of the parent
};

// Transactions as paths from the root over local items 0..m-1; a path runs
// in ascending local index. Every item's nodes are chained from its head.
class PrefixTree {
 public:
  // Local item j stands for item id ids[j].
  explicit PrefixTree(std::vector<int32_t> ids)
      : nodes_(1),
        rootChild_(ids.size(), kNone),
        head_(ids.size(), kNone),
        total_(ids.size(), 0),
        ids_(std::move(ids)) {}

  void insert(std::span<const int32_t> path, int32_t count) {
    int32_t at = kRoot;
    for (int32_t item : path) {
      at = childFor(at, item);
      nodes_[at].count += count;
      total_[item] += count;
    }
  }

  int32_t items() const { return static_cast<int32_t>(ids_.size()); }
  int32_t id(int32_t item) const { return ids_[item]; }
  int32_t total(int32_t item) const { return total_[item]; }
  int32_t head(int32_t item) const { return head_[item]; }
  const Node& node(int32_t n) const { return nodes_[n]; }

 private:
  // The root keeps one child per item; other nodes chain their children in
  // descending item order, so paths inserted in ascending lexicographic
  // order find or place their child at the front.
  int32_t childFor(int32_t parent, int32_t item) {
    if (parent == kRoot) {
      if (rootChild_[item] == kNone) rootChild_[item] = newNode(parent, item, kNone);
      return rootChild_[item];
    }
    int32_t before = kNone;
    int32_t c = nodes_[parent].child;
    for (; c != kNone && nodes_[c].item > item; c = nodes_[c].sibling) before = c;
    if (c != kNone && nodes_[c].item == item) return c;
    const int32_t n = newNode(parent, item, c);
    (before == kNone ? nodes_[parent].child : nodes_[before].sibling) = n;
    return n;
  }

  int32_t newNode(int32_t parent, int32_t item, int32_t sibling) {
    const auto n = static_cast<int32_t>(nodes_.size());
    nodes_.push_back({item, 0, parent, head_[item], kNone, sibling});
    head_[item] = n;
    return n;
  }

  std::vector<Node> nodes_;  // nodes_[kRoot] is the root
  std::vector<int32_t> rootChild_;
  std::vector<int32_t> head_;
  std::vector<int32_t> total_;
  std::vector<int32_t> ids_;
};

// Per size: the K largest counts met so far (a min-heap) and the itemsets
// that reached the size's threshold when they were met.
class SizeTops {
 public:
  SizeTops(int32_t K, int32_t sizes)
      : K_(static_cast<size_t>(K)),
        heaps_(static_cast<size_t>(sizes)),
        found_(static_cast<size_t>(sizes)),
        cutAt_(static_cast<size_t>(sizes), kCompactFactor * K_) {}
  SizeTops(const SizeTops&) = delete;
  SizeTops& operator=(const SizeTops&) = delete;

  // 1 until K itemsets of `size` are met, then the K-th largest of their counts.
  int32_t threshold(size_t size) const {
    const Heap& heap = heaps_[size - 1];
    return heap.size() < K_ ? 1 : heap.top();
  }

  // The lowest threshold of the sizes from `size` on; none above the last.
  int32_t lowestFrom(size_t size) const {
    int32_t lowest = std::numeric_limits<int32_t>::max();
    for (size_t s = size; s <= heaps_.size(); ++s) lowest = std::min(lowest, threshold(s));
    return lowest;
  }

  // Takes a newly counted itemset (ids in any order). Each itemset once.
  void offer(std::span<const int32_t> ids, int32_t count) {
    const size_t size = ids.size();
    if (count < threshold(size)) return;
    Heap& heap = heaps_[size - 1];
    heap.push(count);
    if (heap.size() > K_) heap.pop();
    EntryArray& found = found_[size - 1];
    found.push_back({.items = {ids.begin(), ids.end()}, .count = count, .size = entrySize(static_cast<int64_t>(size))});
    std::sort(found.back().items.begin(), found.back().items.end());
    if (found.size() > cutAt_[size - 1]) cut(size);
  }

  std::vector<ExactSize> take() {
    std::vector<ExactSize> sizes(heaps_.size());
    for (size_t s = 1; s <= sizes.size(); ++s) {
      cut(s);
      sizes[s - 1].kthCount = heaps_[s - 1].size() < K_ ? 0 : threshold(s);
      sizes[s - 1].itemsets = std::move(found_[s - 1]);
      std::sort(sizes[s - 1].itemsets.begin(), sizes[s - 1].itemsets.end(),
                [](const ItemsetEntry& a, const ItemsetEntry& b) {
                  return a.count != b.count ? a.count > b.count : a.items < b.items;
                });
    }
    return sizes;
  }

 private:
  using Heap = std::priority_queue<int32_t, std::vector<int32_t>, std::greater<>>;

  // Drops the itemsets of `size` below its threshold.
  void cut(size_t size) {
    EntryArray& found = found_[size - 1];
    const int32_t t = threshold(size);
    std::erase_if(found, [t](const ItemsetEntry& e) { return e.count < t; });
    cutAt_[size - 1] = std::max(kCompactFactor * K_, 2 * found.size());
  }

  size_t K_;
  std::vector<Heap> heaps_;
  std::vector<EntryArray> found_;
  std::vector<size_t> cutAt_;
};

// An item that extends the current prefix, with the count of the extension.
struct Extension {
  int32_t item;  // local index in the tree
  int32_t count;
};

// Depth-first growth of prefixes; `prefix_` holds the ids of the current one.
class Growth {
 public:
  // `items`: the number of items of the window's tree.
  Growth(SizeTops& tops, int32_t sizes, int32_t items)
      : tops_(tops),
        sizes_(static_cast<size_t>(sizes)),
        counts_(static_cast<size_t>(items), 0),
        local_(static_cast<size_t>(items), kNone) {}
  Growth(const Growth&) = delete;
  Growth& operator=(const Growth&) = delete;

  // Every item of `tree` (its paths are the window) in ascending local index,
  // most frequent first, so that the thresholds rise early.
  void mineWindow(const PrefixTree& tree) {
    for (int32_t x = 0; x < tree.items(); ++x) {
      if (tree.total(x) < tops_.lowestFrom(2)) break;  // totals fall with x
      prefix_.assign(1, tree.id(x));
      extend(tree, x);
    }
  }

 private:
  // prefix_ ends with item x of `tree`: counts and offers every one-item
  // extension by an item above x's nodes, then grows those that still may
  // reach some larger size.
  void extend(const PrefixTree& tree, int32_t x) {
    const std::vector<Extension> extensions = countAbove(tree, x);
    const size_t size = prefix_.size() + 1;
    for (const Extension& e : extensions) {
      if (e.count < tops_.threshold(size)) continue;
      prefix_.push_back(tree.id(e.item));
      tops_.offer(prefix_, e.count);
      prefix_.pop_back();
    }
    if (size >= sizes_) return;
    const PrefixTree cond = conditionalTree(tree, x, extensions, tops_.lowestFrom(size + 1));
    for (int32_t z = 0; z < cond.items(); ++z) {
      if (cond.total(z) < tops_.lowestFrom(size + 1)) continue;
      prefix_.push_back(cond.id(z));
      extend(cond, z);
      prefix_.pop_back();
    }
  }

  // The items above x's nodes, ascending, each with its count together with x.
  std::vector<Extension> countAbove(const PrefixTree& tree, int32_t x) {
    std::vector<Extension> extensions;
    for (int32_t n = tree.head(x); n != kNone; n = tree.node(n).next) {
      const int32_t c = tree.node(n).count;
      for (int32_t a = tree.node(n).parent; a != kRoot; a = tree.node(a).parent) {
        const int32_t item = tree.node(a).item;
        if (counts_[item] == 0) extensions.push_back({item, 0});
        counts_[item] += c;
      }
    }
    for (Extension& e : extensions) {
      e.count = counts_[e.item];
      counts_[e.item] = 0;
    }
    std::sort(extensions.begin(), extensions.end(),
              [](const Extension& a, const Extension& b) { return a.item < b.item; });
    return extensions;
  }

  // The paths above x's nodes, over the extensions whose count is at least `keep`.
  PrefixTree conditionalTree(const PrefixTree& tree, int32_t x, const std::vector<Extension>& extensions,
                             int32_t keep) {
    std::vector<int32_t> ids;
    for (const Extension& e : extensions) {
      if (e.count < keep) continue;
      local_[e.item] = static_cast<int32_t>(ids.size());
      ids.push_back(tree.id(e.item));
    }
    PrefixTree cond(std::move(ids));
    if (cond.items() == 0) return cond;
    std::vector<int32_t> path;
    for (int32_t n = tree.head(x); n != kNone; n = tree.node(n).next) {
      path.clear();
      for (int32_t a = tree.node(n).parent; a != kRoot; a = tree.node(a).parent)
        if (local_[tree.node(a).item] != kNone) path.push_back(local_[tree.node(a).item]);
      std::reverse(path.begin(), path.end());
      cond.insert(path, tree.node(n).count);
    }
    for (const Extension& e : extensions) local_[e.item] = kNone;
    return cond;
  }

  SizeTops& tops_;
  size_t sizes_;
  std::vector<int32_t> prefix_;
  std::vector<int32_t> counts_;  // scratch of countAbove, all 0 between calls
  std::vector<int32_t> local_;   // scratch of conditionalTree, all kNone between calls
};

// Item ids of count >= 1 by count descending, then id ascending, with their counts.
std::vector<int32_t> itemsByCount(const TransactionBlock& window, std::vector<int32_t>& countOf) {
  countOf.assign(static_cast<size_t>(window.numItem), 0);
  for (int32_t id : window.items) ++countOf[id];
  std::vector<int32_t> ids;
  for (int32_t id = 0; id < window.numItem; ++id)
    if (countOf[id] > 0) ids.push_back(id);
  std::stable_sort(ids.begin(), ids.end(), [&](int32_t a, int32_t b) { return countOf[a] > countOf[b]; });
  return ids;
}

// The window's transactions as paths over the items in `ids` order, inserted
// in lexicographic order.
PrefixTree windowTree(const TransactionBlock& window, const std::vector<int32_t>& ids) {
  std::vector<int32_t> rank(static_cast<size_t>(window.numItem), kNone);
  for (size_t r = 0; r < ids.size(); ++r) rank[ids[r]] = static_cast<int32_t>(r);
  std::vector<int32_t> ranks;
  ranks.reserve(window.items.size());
  for (int32_t id : window.items) ranks.push_back(rank[id]);
  std::vector<std::span<int32_t>> paths;
  paths.reserve(static_cast<size_t>(window.size()));
  for (int32_t t = 0; t < window.size(); ++t) {
    const std::span<int32_t> path(ranks.data() + window.offsets[t], window[t].size());
    std::sort(path.begin(), path.end());
    paths.push_back(path);
  }
  std::sort(paths.begin(), paths.end(), [](std::span<int32_t> a, std::span<int32_t> b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end());
  });
  PrefixTree tree(ids);
  for (std::span<const int32_t> path : paths) tree.insert(path, 1);
  return tree;
}

}  // namespace

std::vector<ExactSize> exactTopK(const TransactionBlock& window, int32_t K, int32_t sizes) {
  SizeTops tops(K, sizes);
  std::vector<int32_t> countOf;
  const std::vector<int32_t> ids = itemsByCount(window, countOf);
  for (int32_t id : ids) tops.offer(std::span<const int32_t>(&id, 1), countOf[id]);
  if (sizes > 1) Growth(tops, sizes, static_cast<int32_t>(ids.size())).mineWindow(windowTree(window, ids));
  return tops.take();
}

ExactComparison compareWithExact(const EntryArray& list, const ExactSize& exact) {
  std::set<std::vector<int32_t>> truth;
  for (const ItemsetEntry& e : exact.itemsets) truth.insert(e.items);
  ExactComparison c;
  int32_t shared = 0;
  for (const ItemsetEntry& e : list) {
    std::vector<int32_t> items(e.items.begin(), e.items.begin() + e.size);
    std::sort(items.begin(), items.end());
    if (truth.contains(items))
      ++shared;
    else
      ++c.falsePositives;
  }
  c.falseNegatives = static_cast<int32_t>(exact.itemsets.size()) - shared;
  return c;
}

}  // namespace skarnel::tools
