#include "engine/miner/rank_bits.h"

#include <algorithm>
#include <array>

namespace skarnel {

namespace {

size_t wordsFor(int64_t bits) { return static_cast<size_t>((bits + RankBits::kWordBits - 1) / RankBits::kWordBits); }

// On x86 a routine so marked is compiled twice, with and without the
// processor's population count instruction, and the one the processor runs
// is chosen at load time; elsewhere it is compiled once. Not under
// ThreadSanitizer: the chooser runs before its runtime is up and would crash
// every program at load.
#if (defined(__x86_64__) || defined(__i386__)) && !defined(__SANITIZE_THREAD__)
#define SKARNEL_WITH_POPCOUNT __attribute__((target_clones("popcnt", "default")))
#else
#define SKARNEL_WITH_POPCOUNT
#endif

// Per k < count, out[k] = the bits set in both column k (columns side by
// side, `words` words each) and `own`, four columns a pass so that each
// word of `own` is read once for four.
SKARNEL_WITH_POPCOUNT void commonBits(const uint64_t* columns, const uint64_t* own, size_t words, int32_t count,
                                      int32_t* out) {
  int32_t k = 0;
  for (; k + 4 <= count; k += 4) {
    const uint64_t* c = columns + static_cast<size_t>(k) * words;
    int64_t n0 = 0, n1 = 0, n2 = 0, n3 = 0;
    for (size_t w = 0; w < words; ++w) {
      const uint64_t o = own[w];
      n0 += std::popcount(c[w] & o);
      n1 += std::popcount(c[words + w] & o);
      n2 += std::popcount(c[2 * words + w] & o);
      n3 += std::popcount(c[3 * words + w] & o);
    }
    out[k] = static_cast<int32_t>(n0);
    out[k + 1] = static_cast<int32_t>(n1);
    out[k + 2] = static_cast<int32_t>(n2);
    out[k + 3] = static_cast<int32_t>(n3);
  }
  for (; k < count; ++k) {
    const uint64_t* c = columns + static_cast<size_t>(k) * words;
    int64_t n = 0;
    for (size_t w = 0; w < words; ++w) n += std::popcount(c[w] & own[w]);
    out[k] = static_cast<int32_t>(n);
  }
}

// cells[p] += the transactions of `own` (a column of `words` words) whose
// subset of the m columns `chosen` packs to p (bit j for chosen[j]): each
// word of `own` split by the chosen columns in turn, a part that holds no
// transaction going no further.
SKARNEL_WITH_POPCOUNT void countSubsets(const uint64_t* own, const uint64_t* const* chosen, uint32_t m, size_t words,
                                        int32_t* cells) {
  struct Part {
    uint64_t transactions;  // of the word, holding the subset so far
    uint32_t packed;        // the subset of chosen[0..depth-1] they hold
    uint32_t depth;
  };
  std::array<Part, RankBits::kMostChosen + 1> pending;  // a split takes one part and leaves two at most
  for (size_t w = 0; w < words; ++w) {
    if (own[w] == 0) continue;
    size_t held = 0;
    pending[held++] = Part{own[w], 0, 0};
    while (held > 0) {
      const Part part = pending[--held];
      if (part.depth == m) {
        cells[part.packed] += std::popcount(part.transactions);
        continue;
      }
      const uint64_t holding = chosen[part.depth][w];
      if (const uint64_t in = part.transactions & holding; in != 0)
        pending[held++] = Part{in, part.packed | uint32_t{1} << part.depth, part.depth + 1};
      if (const uint64_t out = part.transactions & ~holding; out != 0)
        pending[held++] = Part{out, part.packed, part.depth + 1};
    }
  }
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
  commonBits(columns_.data(), columns_.data() + static_cast<size_t>(i) * columnWords_, columnWords_, i, out.data());
}

void RankBits::subsetCounts(int32_t i, std::span<const int32_t> chosen, std::vector<int32_t>& cells) const {
  cells.assign(size_t{1} << chosen.size(), 0);
  std::array<const uint64_t*, kMostChosen> columns{};
  for (size_t j = 0; j < chosen.size(); ++j)
    columns[j] = columns_.data() + static_cast<size_t>(chosen[j]) * columnWords_;
  countSubsets(columns_.data() + static_cast<size_t>(i) * columnWords_, columns.data(),
               static_cast<uint32_t>(chosen.size()), columnWords_, cells.data());
}

std::vector<int32_t> RankBits::lowestRanks(int32_t k) const {
  std::vector<int32_t> lowest;
  lowest.reserve(lengths_.size() * static_cast<size_t>(std::max(k, 0)));
  for (size_t t = 0; t < lengths_.size(); ++t) {
    if (lengths_[t] < k) continue;
    int32_t held = 0;
    const uint64_t* row = rows_.data() + t * rowWords_;
    for (size_t w = 0; held < k; ++w)
      for (uint64_t bits = row[w]; bits != 0 && held < k; bits &= bits - 1, ++held)
        lowest.push_back(static_cast<int32_t>(w) * kWordBits + std::countr_zero(bits));
  }
  return lowest;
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
