// Exact counts of the itemsets made of a range's most frequent items, known
// before pattern growth: a lower bound of each size's kd-th largest result
// count, from which the result lists can skip storing from the start what a
// caller's floor of that count is sure to drop.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "engine/miner/first_pass.h"
#include "engine/transactions.h"

namespace skarnel {

// The itemsets of each size counted here: those of the leading items (by
// rank) whose number, times the 64-bit words of one transaction bit set,
// stays within this (a fraction of a millisecond per size).
inline constexpr int64_t kLeadingWords = int64_t{1} << 16;

// Entry d (size d + 1, for d = 1..realK-1): the kd[d]-th largest count among
// the itemsets of size d + 1 made of the first m ranks of `pass` (m at most
// 64 and the largest with C(m, d + 1) x words <= kLeadingWords, `words` the
// 64-bit words of a bit set over the range's transactions), counting only
// those with a count from 1 to oldThreshold - 1, the counts a result can
// have; 0 when fewer than kd[d] qualify, when kd[d] < 1, or when the size's
// result-list limit is below kd[d]. Entries 0 and those past kd are 0.
//
// Why it bounds the kd-th result count: with T the size's final threshold,
// every itemset of the size with a count from T to oldThreshold - 1 is a
// result (the growth prunes only below thresholds, which never pass T, and
// leaves out no item whose support reaches the starting threshold). If
// the entry c is at least T, the kd itemsets counted here are results, so the
// kd-th result count is at least c. If c < T, either the threshold rose from
// its start, which takes limit >= kd results of count T or more (so the kd-th
// is above c), or it did not, and every result has a count of at least T > c.
// So the kd-th result count reaches c, or no result lies below c.
// REQUIRES: `pass` is the first pass over `range`.
std::vector<int32_t> leadingKdCounts(const TransactionBlock& range, const FirstPass& pass, std::span<const int32_t> kd,
                                     int32_t oldThreshold);

}  // namespace skarnel
