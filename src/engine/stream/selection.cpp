#include "engine/stream/selection.h"

#include <algorithm>
#include <cstddef>
#include <functional>
#include <numeric>

#include "engine/sorting.h"

namespace skarnel {

namespace {

// The K-th largest positive count, counted with repeats; the smallest
// positive count when fewer than K are positive; 0 when none is. REQUIRES: K >= 1.
int32_t kthPositiveCount(const StorePool& pool, int32_t K) {
  std::vector<int32_t> counts;
  for (int32_t b = 0; b < noOfSlot; ++b) {
    const StoreBucket& bucket = pool.bucket(b);
    for (size_t k = 0; k < bucket.size(); ++k)
      if (bucket.count(k) > 0) counts.push_back(bucket.count(k));
  }
  if (counts.empty()) return 0;
  if (counts.size() <= static_cast<size_t>(K)) return *std::min_element(counts.begin(), counts.end());
  const auto kth = counts.begin() + (K - 1);
  std::nth_element(counts.begin(), kth, counts.end(), std::greater<>());
  return *kth;
}

// An entry that the selection can reach, with its place in the order: count
// descending, bucket ascending, then its rank in its bucket.
struct Candidate {
  int32_t count;
  int32_t bucket;
  int32_t rank;
  int32_t position;  // in the bucket

  bool operator<(const Candidate& o) const {
    if (count != o.count) return count > o.count;
    return bucket != o.bucket ? bucket < o.bucket : rank < o.rank;
  }
};

// The ranks quicksort_i gives a bucket's entries (by count, descending),
// the order among equal counts included.
std::vector<int32_t> literalRanks(const StoreBucket& bucket) {
  std::vector<int32_t> index(bucket.size());
  std::iota(index.begin(), index.end(), 0);
  std::vector<int32_t> counts;
  counts.reserve(bucket.size());
  for (size_t k = 0; k < bucket.size(); ++k) counts.push_back(bucket.count(k));
  quicksort_i(index.data(), counts.data(), 0, static_cast<int32_t>(bucket.size()) - 1);
  std::vector<int32_t> rank(bucket.size());
  for (size_t p = 0; p < index.size(); ++p) rank[static_cast<size_t>(index[p])] = static_cast<int32_t>(p);
  return rank;
}

// Appends the entries of bucket `b` with a count of at least `least`. Their
// order within the bucket matters only among equal counts: only then is the
// bucket sorted as the literal selection sorts it.
void addCandidates(const StoreBucket& bucket, int32_t b, int32_t least, std::vector<Candidate>& out) {
  const size_t first = out.size();
  for (size_t i = 0; i < bucket.size(); ++i) {
    const auto position = static_cast<int32_t>(i);
    if (bucket.count(i) >= least) out.push_back({bucket.count(i), b, position, position});
  }
  if (out.size() - first < 2) return;
  const auto begin = out.begin() + static_cast<std::ptrdiff_t>(first);
  std::sort(begin, out.end());
  const bool tied = std::adjacent_find(begin, out.end(), [](const Candidate& x, const Candidate& y) {
                      return x.count == y.count;
                    }) != out.end();
  if (!tied) return;
  const std::vector<int32_t> rank = literalRanks(bucket);
  for (auto c = begin; c != out.end(); ++c) c->rank = rank[static_cast<size_t>(c->position)];
}

}  // namespace

int32_t find_KthFrequent(const StorePool& pool, int32_t K) { return kthPositiveCount(pool, K); }

// The entries taken are those whose count reaches the K-th taken count (the
// K-th largest positive count): fewer than K above it, and its ties; only
// they are ordered.
EntryArray find_output(const StorePool& pool, int32_t K, int32_t cap) {
  EntryArray out;
  const int32_t kth = kthPositiveCount(pool, K);
  if (kth <= 0 || cap <= 0) return out;
  std::vector<Candidate> candidates;
  for (int32_t b = 0; b < noOfSlot; ++b)
    if (!pool.bucket(b).empty()) addCandidates(pool.bucket(b), b, kth, candidates);
  std::sort(candidates.begin(), candidates.end());
  const size_t taken = std::min(candidates.size(), static_cast<size_t>(cap));
  out.reserve(taken);
  std::vector<int32_t> room;
  for (size_t i = 0; i < taken; ++i) {
    const StoreBucket& bucket = pool.bucket(candidates[i].bucket);
    const auto position = static_cast<size_t>(candidates[i].position);
    addEntry(out, bucket.ids(position, room), pool.size(), bucket.count(position));
    out.back().mark = bucket.mark(position);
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
