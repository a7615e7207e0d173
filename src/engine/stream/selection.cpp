#include "engine/stream/selection.h"

#include <numeric>
#include <queue>

#include "engine/sorting.h"

namespace skarnel {

namespace {

// The entries of a pool in selection order, taken one at a time: every
// bucket's counts sorted by quicksort_i, then a merge of the bucket heads by
// (count descending, bucket ascending), the order of the bucket-by-bucket scans.
class SelectionOrder {
 public:
  explicit SelectionOrder(const ItemsetPool& pool) : pool_(pool) {
    for (int32_t b = 0; b < noOfSlot; ++b) {
      const EntryArray& bucket = pool.buckets[b];
      if (bucket.empty()) continue;
      Sorted s;
      s.bucket = b;
      s.index.resize(bucket.size());
      std::iota(s.index.begin(), s.index.end(), 0);
      s.counts.reserve(bucket.size());
      for (const ItemsetEntry& e : bucket) s.counts.push_back(e.count);
      quicksort_i(s.index.data(), s.counts.data(), 0, static_cast<int32_t>(bucket.size()) - 1);
      if (s.counts[0] > 0) heads_.push({s.counts[0], b, static_cast<int32_t>(sorted_.size())});
      sorted_.push_back(std::move(s));
    }
  }

  // The next entry, or null when no positive count is left.
  const ItemsetEntry* next() {
    if (heads_.empty()) return nullptr;
    Head h = heads_.top();
    heads_.pop();
    Sorted& s = sorted_[h.list];
    const ItemsetEntry* e = &pool_.buckets[s.bucket][s.index[s.head]];
    if (++s.head < static_cast<int32_t>(s.counts.size()) && s.counts[s.head] > 0)
      heads_.push({s.counts[s.head], s.bucket, h.list});
    return e;
  }

 private:
  struct Sorted {
    int32_t bucket = 0;
    int32_t head = 0;
    std::vector<int32_t> index;
    std::vector<int32_t> counts;
  };
  struct Head {
    int32_t count;
    int32_t bucket;
    int32_t list;
    bool operator<(const Head& o) const {  // top = largest count, then lowest bucket
      return count != o.count ? count < o.count : bucket > o.bucket;
    }
  };

  const ItemsetPool& pool_;
  std::vector<Sorted> sorted_;
  std::priority_queue<Head> heads_;
};

}  // namespace

int32_t find_KthFrequent(const ItemsetPool& pool, int32_t K) {
  SelectionOrder order(pool);
  int32_t last = 0;
  for (int32_t found = 0; found < K; ++found) {
    const ItemsetEntry* e = order.next();
    if (e == nullptr) break;
    last = e->count;
  }
  return last;
}

EntryArray find_output(const ItemsetPool& pool, int32_t K, int32_t cap, int32_t size) {
  SelectionOrder order(pool);
  EntryArray out;
  int32_t kth = 0;
  while (static_cast<int32_t>(out.size()) < cap) {
    const ItemsetEntry* e = order.next();
    if (e == nullptr) break;
    if (static_cast<int32_t>(out.size()) >= K && e->count != kth) break;
    ItemsetEntry& o = out.emplace_back();
    o.size = size;
    o.items = e->items;
    o.count = e->count;
    o.mark = e->mark;
    if (static_cast<int32_t>(out.size()) == K) kth = e->count;
  }
  return out;
}

void sortItemOrderEach(EntryArray& entries) {
  if (entries.empty()) return;
  const int32_t n = entries.front().size;
  std::vector<int32_t> keys(static_cast<size_t>(n));
  std::vector<int32_t> index(static_cast<size_t>(n));
  for (ItemsetEntry& e : entries) {
    std::copy(e.items.begin(), e.items.begin() + n, keys.begin());
    std::iota(index.begin(), index.end(), 0);
    quicksort_i(index.data(), keys.data(), 0, n - 1);
    for (int32_t t = 0; t < n; ++t) e.items[t] = keys[n - 1 - t];
  }
}

void sortItemOrder(std::vector<EntryArray>& perSize) {
  for (EntryArray& entries : perSize) sortItemOrderEach(entries);
}

}  // namespace skarnel
