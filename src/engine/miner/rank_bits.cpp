#include "engine/miner/rank_bits.h"

#include <algorithm>

namespace skarnel {

namespace {

size_t wordsFor(int64_t bits) { return static_cast<size_t>((bits + RankBits::kWordBits - 1) / RankBits::kWordBits); }

// The bits set in both of two columns of `words` words. Compiled twice, with
// and without the processor's population count, and chosen at load time.
__attribute__((target_clones("popcnt", "default"))) int32_t commonBits(const uint64_t* a, const uint64_t* b,
                                                                       size_t words) {
  int64_t n = 0;
  for (size_t w = 0; w < words; ++w) n += std::popcount(a[w] & b[w]);
  return static_cast<int32_t>(n);
}

}  // namespace

RankBits::RankBits(const TransactionBlock& range, const FirstPass& pass)
    : items_(pass.largeItem1.begin(), pass.largeItem1.begin() + pass.headerTableSize),
      supports_(pass.support1.begin(), pass.support1.begin() + pass.headerTableSize),
      lengths_(static_cast<size_t>(range.size())),
      rowWords_(wordsFor(pass.headerTableSize)),
      columnWords_(wordsFor(range.size())),
      rows_(static_cast<size_t>(range.size()) * rowWords_, 0),
      columns_(static_cast<size_t>(pass.headerTableSize) * columnWords_, 0) {
  for (int32_t t = 0; t < range.size(); ++t) {
    uint64_t* row = rows_.data() + static_cast<size_t>(t) * rowWords_;
    const uint64_t bitOfT = uint64_t{1} << (t % kWordBits);
    const auto wordOfT = static_cast<size_t>(t / kWordBits);
    forEachRank(pass, range[t], [&](int32_t r, int32_t) {
      row[r / kWordBits] |= uint64_t{1} << (r % kWordBits);
      columns_[static_cast<size_t>(r) * columnWords_ + wordOfT] |= bitOfT;
    });
    lengths_[t] = static_cast<int32_t>(range[t].size());
  }
}

void RankBits::pairRow(int32_t i, std::vector<int32_t>& out) const {
  out.resize(static_cast<size_t>(i));
  const uint64_t* own = columns_.data() + static_cast<size_t>(i) * columnWords_;
  for (int32_t k = 0; k < i; ++k)
    out[k] = commonBits(columns_.data() + static_cast<size_t>(k) * columnWords_, own, columnWords_);
}

bool RankBits::prefixOf(int32_t a, int32_t b) const {
  const uint64_t* ra = rows_.data() + static_cast<size_t>(a) * rowWords_;
  const uint64_t* rb = rows_.data() + static_cast<size_t>(b) * rowWords_;
  size_t top = rowWords_;  // one past the last word of a that holds a rank
  while (top > 0 && ra[top - 1] == 0) --top;
  if (top == 0) return true;
  for (size_t w = 0; w + 1 < top; ++w)
    if (ra[w] != rb[w]) return false;
  // In a's last word, b holds a's ranks and no other below a's highest.
  const uint64_t last = ra[top - 1];
  const uint64_t below = ~uint64_t{0} >> std::countl_zero(last);  // bits up to a's highest
  return (rb[top - 1] & below) == last;
}

bool RankBits::onePath() const {
  int32_t longest = 0;  // every row so far is a prefix of it
  for (int32_t t = 1; t < static_cast<int32_t>(lengths_.size()); ++t) {
    const bool shorter = lengths_[t] <= lengths_[longest];
    if (!(shorter ? prefixOf(t, longest) : prefixOf(longest, t))) return false;
    if (!shorter) longest = t;
  }
  return true;
}

bool rankBitsPay(const TransactionBlock& range, const FirstPass& pass) {
  const auto h = static_cast<int64_t>(pass.headerTableSize);
  if (h > RankBits::kMostRanks) return false;
  const int64_t columnWords = static_cast<int64_t>(wordsFor(range.size()));
  return h * h / 2 * columnWords <= kTreeWordsPerOccurrence * static_cast<int64_t>(range.items.size());
}

}  // namespace skarnel
