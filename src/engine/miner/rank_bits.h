// A dense range held as bits instead of a main tree: each transaction as a
// row of bits over the ranks it holds, each rank as a column of bits over
// the transactions that hold it.
//
// What pattern growth reads of a main tree at its first level is the same
// in both: the total of each rank (its support), the number of transactions
// holding two ranks (a pair count: the AND of two columns, counted), and for
// each transaction holding rank i the set of its lower ranks (the start of
// its row). A conditional tree is the same whatever order its paths are
// inserted in, so paths taken from the transactions one by one give the
// conditional tree the main tree's nodes give. Where a dense range's main
// tree has almost a node per item occurrence, the bits cost a few words per
// transaction and per rank, and a row of pair counts costs i columns of
// n / 64 words.
#pragma once

#include <bit>
#include <cstdint>
#include <span>
#include <vector>

#include "engine/miner/first_pass.h"
#include "engine/transactions.h"

namespace skarnel {

class RankBits {
 public:
  // Ranks at most: as many as the main tree's pair counts take.
  static constexpr int32_t kMostRanks = 1024;
  static constexpr int32_t kWordBits = 64;

  // The bits of `range` over the ranks of `pass` (headerTableSize ranks).
  // Memory: n x ceil(h / 64) + h x ceil(n / 64) words for n transactions
  // and h ranks. REQUIRES: `pass` is the first pass over this very range;
  // pass.headerTableSize <= kMostRanks.
  RankBits(const TransactionBlock& range, const FirstPass& pass);

  int32_t ranks() const { return static_cast<int32_t>(items_.size()); }
  // The item of rank r and its support (the main tree's chain total).
  int32_t item(int32_t r) const { return items_[r]; }
  int32_t support(int32_t r) const { return supports_[r]; }

  // Entry k of `out`, for k < i: the number of transactions holding both
  // rank k and rank i (out gets i entries). Time O(i x n / 64).
  void pairRow(int32_t i, std::vector<int32_t>& out) const;

  // cells[p] (2^m cells for m chosen ranks) = the number of transactions
  // holding rank i whose subset of the chosen ranks is p, packed: bit j of p
  // for chosen[j]. Each column word of rank i is split by the chosen columns
  // in turn, a part that holds no transaction going no further: time
  // O(n / 64 x the distinct subsets of each word's transactions x m + 2^m).
  // REQUIRES: chosen distinct ranks, at most kMostChosen.
  static constexpr int32_t kMostChosen = 12;
  void subsetCounts(int32_t i, std::span<const int32_t> chosen, std::vector<int32_t>& cells) const;

  // Word w of the row of transaction t: bit b set when it holds rank
  // 64 w + b. REQUIRES: w < ceil(ranks() / 64).
  uint64_t word(int32_t t, int32_t w) const { return rows_[static_cast<size_t>(t) * rowWords_ + w]; }

  // Calls onTransaction(t) for every transaction t holding rank r, in
  // ascending order of t.
  template <class OnTransaction>
  void forEachHolding(int32_t r, OnTransaction&& onTransaction) const {
    const uint64_t* column = columns_.data() + static_cast<size_t>(r) * columnWords_;
    for (size_t w = 0; w < columnWords_; ++w)
      for (uint64_t bits = column[w]; bits != 0; bits &= bits - 1)
        onTransaction(static_cast<int32_t>(w * kWordBits) + std::countr_zero(bits));
  }

  // The k lowest ranks of every transaction of at least k items, ascending,
  // k per transaction one after the other, transaction after transaction.
  std::vector<int32_t> lowestRanks(int32_t k) const;

  // Whether the main tree of these transactions would be one path (or
  // empty): of every two rows, one is a prefix of the other in rank order.
  bool onePath() const;

 private:
  // Whether row a is a prefix of row b in rank order.
  bool prefixOf(int32_t a, int32_t b) const;

  std::vector<int32_t> items_;     // by rank
  std::vector<int32_t> supports_;  // by rank
  std::vector<int32_t> lengths_;   // by transaction: the items it holds
  size_t rowWords_ = 0;            // ceil(ranks / 64)
  size_t columnWords_ = 0;         // ceil(transactions / 64)
  std::vector<uint64_t> rows_;     // transaction after transaction
  std::vector<uint64_t> columns_;  // rank after rank
};

// Whether a miner run over `range` costs less over its rank bits than over
// a main tree: at most kMostRanks ranks, and the pair rows that the first
// sweep may read (h^2 / 2 column pairs of n / 64 words) cost less than
// building the tree and its pair counts, about kTreeWordsPerOccurrence
// column words per item occurrence. Speed only: both give the same growth.
inline constexpr int64_t kTreeWordsPerOccurrence = 64;
bool rankBitsPay(const TransactionBlock& range, const FirstPass& pass);

}  // namespace skarnel
