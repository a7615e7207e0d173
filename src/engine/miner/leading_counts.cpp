#include "engine/miner/leading_counts.h"

#include <algorithm>
#include <functional>

#include "engine/base/bit_count.h"

namespace skarnel {

namespace {

constexpr int32_t kMostLeadingItems = 64;

// For each of the first `m` ranks, the transactions holding its item as a
// bit set of `words` 64-bit words, rank after rank.
std::vector<uint64_t> rankBits(const TransactionBlock& range, const FirstPass& pass, int32_t m, size_t words) {
  std::vector<uint64_t> bits(static_cast<size_t>(m) * words, 0);
  for (int32_t t = 0; t < range.size(); ++t) {
    const uint64_t bit = uint64_t{1} << (t % 64);
    const auto word = static_cast<size_t>(t / 64);
    for (int32_t id : range[t]) {
      const int32_t r = pass.rankOfItem(id);
      if (r != kNoRank && r < m) bits[static_cast<size_t>(r) * words + word] |= bit;
    }
  }
  return bits;
}

// The most leading ranks (at least `size`, at most `held`) whose itemsets of
// `size` take at most kLeadingWords words to count.
int32_t leadingRanks(int32_t size, int32_t held, size_t words) {
  const int64_t most = std::max<int64_t>(kLeadingWords / static_cast<int64_t>(words), 1);
  int32_t m = size;
  while (m < held && static_cast<int64_t>(findCombination(m + 1, size)) <= most) ++m;
  return m;
}

// Counts every itemset of `size` ranks among the first m, depth by depth:
// `both` holds, per depth, the transactions holding the ranks chosen so far.
class SubsetCounter {
 public:
  SubsetCounter(const std::vector<uint64_t>& bits, size_t words, int32_t m, int32_t size)
      : bits_(bits), words_(words), m_(m), size_(size), both_(static_cast<size_t>(size) * words) {}

  std::vector<int32_t> counts() {
    counts_.clear();
    extend(0, 0);
    return counts_;
  }

 private:
  void extend(int32_t depth, int32_t from) {
    for (int32_t r = from; r <= m_ - (size_ - depth); ++r) {
      const uint64_t* rank = bits_.data() + static_cast<size_t>(r) * words_;
      uint64_t* here = both_.data() + static_cast<size_t>(depth) * words_;
      const uint64_t* above = depth == 0 ? nullptr : here - words_;
      int32_t count = 0;
      for (size_t w = 0; w < words_; ++w) {
        here[w] = above == nullptr ? rank[w] : above[w] & rank[w];
        count += setBits(here[w]);
      }
      if (depth + 1 == size_)
        counts_.push_back(count);
      else if (count > 0)
        extend(depth + 1, r + 1);
    }
  }

  const std::vector<uint64_t>& bits_;
  size_t words_;
  int32_t m_;
  int32_t size_;
  std::vector<uint64_t> both_;
  std::vector<int32_t> counts_;
};

// The k-th largest of the counts from 1 to below `oldThreshold`, or 0 when
// fewer than k are.
int32_t kthResultCount(std::vector<int32_t> counts, int32_t k, int32_t oldThreshold) {
  std::erase_if(counts, [oldThreshold](int32_t c) { return c < 1 || c >= oldThreshold; });
  if (static_cast<int64_t>(counts.size()) < k) return 0;
  std::nth_element(counts.begin(), counts.begin() + (k - 1), counts.end(), std::greater<>());
  return counts[static_cast<size_t>(k - 1)];
}

}  // namespace

std::vector<int32_t> leadingKdCounts(const TransactionBlock& range, const FirstPass& pass, std::span<const int32_t> kd,
                                     int32_t oldThreshold) {
  std::vector<int32_t> bounds(kd.size(), 0);
  const size_t words = std::max<size_t>((static_cast<size_t>(range.size()) + 63) / 64, 1);
  const int32_t held = std::min(pass.headerTableSize, kMostLeadingItems);
  std::vector<uint64_t> bits;
  for (int32_t d = 1; d < pass.realK && static_cast<size_t>(d) < kd.size(); ++d) {
    const int32_t size = d + 1;
    if (kd[d] < 1 || std::max(pass.limit[d], 1) < kd[d] || held < size) continue;
    if (bits.empty()) bits = rankBits(range, pass, held, words);
    const int32_t m = leadingRanks(size, held, words);
    bounds[d] = kthResultCount(SubsetCounter(bits, words, m, size).counts(), kd[d], oldThreshold);
  }
  return bounds;
}

}  // namespace skarnel
