#include "engine/miner/cond_sort.h"

#include <algorithm>
#include <bit>
#include <functional>
#include <unordered_map>
#include <utility>

#include "engine/base/bit_count.h"
#include "engine/sorting.h"

namespace skarnel {

namespace {

constexpr uint64_t kAll = ~uint64_t{0};

// A word of positions holding at least this many non-zero counts has its 64
// counts cleared at once rather than one by one (fewer instructions from
// about 8 on).
constexpr int32_t kDenseWord = 8;

size_t wordsFor(int32_t n) { return (static_cast<size_t>(n) + 63) / 64; }

// A set of positions over caller-owned 64-bit words.
class PositionSet {
 public:
  explicit PositionSet(uint64_t* words) : words_(words) {}

  bool has(int32_t x) const { return (words_[x >> 6] >> (x & 63)) & 1; }
  uint64_t word(int32_t w) const { return words_[w]; }
  // Members a and b trade places: each takes the other's membership.
  void exchange(int32_t a, int32_t b) {
    const uint64_t differ = ((words_[a >> 6] >> (a & 63)) ^ (words_[b >> 6] >> (b & 63))) & 1;
    words_[a >> 6] ^= differ << (a & 63);
    words_[b >> 6] ^= differ << (b & 63);
  }
  // Member `from` leaves and `to`, not a member, joins: the two trade places.
  void move(int32_t from, int32_t to) {
    words_[from >> 6] &= ~(uint64_t{1} << (from & 63));
    words_[to >> 6] |= uint64_t{1} << (to & 63);
  }

  // Largest member in lo..x, or lo - 1.
  int32_t previous(int32_t x, int32_t lo) const {
    if (x < lo) return lo - 1;
    int32_t w = x >> 6;
    uint64_t word = words_[w] & (kAll >> (63 - (x & 63)));
    for (;;) {
      if (word != 0) {
        const int32_t y = (w << 6) + 63 - std::countl_zero(word);
        return y >= lo ? y : lo - 1;
      }
      if ((w << 6) <= lo) return lo - 1;
      word = words_[--w];
    }
  }

  // Smallest member in x..hi, or hi + 1.
  int32_t next(int32_t x, int32_t hi) const {
    if (x > hi) return hi + 1;
    int32_t w = x >> 6;
    uint64_t word = words_[w] & (kAll << (x & 63));
    for (;;) {
      if (word != 0) {
        const int32_t y = (w << 6) + std::countr_zero(word);
        return y <= hi ? y : hi + 1;
      }
      if ((w << 6) + 63 >= hi) return hi + 1;
      word = words_[++w];
    }
  }

 private:
  uint64_t* words_;
};

// Keys and companions in two arrays.
class ArrayStore {
 public:
  static constexpr bool kFollowsZeros = false;
  static constexpr bool kPacks = true;
  // `packed`: scratch for sortWhole, any size.
  ArrayStore(int32_t* key, int32_t* companion, std::vector<uint64_t>& packed)
      : key_(key), companion_(companion), packed_(packed) {}
  int32_t key(int32_t x) const { return key_[x]; }
  void exchange(int32_t a, int32_t b) {
    std::swap(key_[a], key_[b]);
    std::swap(companion_[a], companion_[b]);
  }
  // The literal descending sort of left..right (keys >= 0), each key and its
  // companion packed in one word while it runs, so that an exchange moves
  // one word.
  void sortWhole(int32_t left, int32_t right) {
    const auto n = static_cast<size_t>(right - left + 1);
    if (packed_.size() < n) packed_.resize(n);
    uint64_t* v = packed_.data();
    for (size_t x = 0; x < n; ++x)
      v[x] = static_cast<uint64_t>(key_[left + x]) << 32 | static_cast<uint32_t>(companion_[left + x]);
    sorting_detail::placingSortBy([v](int32_t x) { return static_cast<int32_t>(v[x] >> 32); }, 0,
                                  static_cast<int32_t>(n) - 1, sorting_detail::greater,
                                  [v](int32_t a, int32_t b) { std::swap(v[a], v[b]); });
    for (size_t x = 0; x < n; ++x) {
      key_[left + x] = static_cast<int32_t>(v[x] >> 32);
      companion_[left + x] = static_cast<int32_t>(static_cast<uint32_t>(v[x]));
    }
  }

 private:
  int32_t* key_;
  int32_t* companion_;
  std::vector<uint64_t>& packed_;
};

// The non-zero keys and their companions by position; every other key is 0
// and its companion is not kept.
class HashedStore {
 public:
  static constexpr bool kFollowsZeros = false;
  static constexpr bool kPacks = false;
  explicit HashedStore(std::unordered_map<int32_t, KeyAndCompanion>& held) : held_(held) {}
  int32_t key(int32_t x) const {
    auto it = held_.find(x);
    return it == held_.end() ? 0 : it->second.key;
  }
  void exchange(int32_t a, int32_t b) {
    auto ia = held_.find(a);
    auto ib = held_.find(b);
    if (ia != held_.end() && ib != held_.end()) {
      std::swap(ia->second, ib->second);
    } else if (ia != held_.end()) {
      held_.emplace(b, ia->second);
      held_.erase(a);
    } else if (ib != held_.end()) {
      held_.emplace(a, ib->second);
      held_.erase(b);
    }
  }

 private:
  std::unordered_map<int32_t, KeyAndCompanion>& held_;
};

// The same, and the companions of every position in a ZeroOrder: every
// exchange, the jumped rounds of zero pivots and the parts left as they are.
class ZeroFollowingStore {
 public:
  static constexpr bool kFollowsZeros = true;
  static constexpr bool kPacks = false;
  ZeroFollowingStore(std::unordered_map<int32_t, KeyAndCompanion>& held, ZeroOrder& zeros)
      : held_(held), zeros_(zeros) {}
  int32_t key(int32_t x) const { return held_.key(x); }
  void exchange(int32_t a, int32_t b) {
    held_.exchange(a, b);
    zeros_.exchange(a, b);
  }
  ZeroOrder& zeros() { return zeros_; }

 private:
  HashedStore held_;
  ZeroOrder& zeros_;
};

// The placing quicksort (descending) over keys >= 0, skipping the parts of
// the recursion that start at m or later and those that hold only zeros
// (their keys cannot change). Two position sets follow the keys: the
// non-zero keys, and the large ones, every large key above every other.
template <typename Store>
class SparseSort {
 public:
  // `ceiling`: no key above it is non-zero.
  // `largeCount`: the number of large keys.
  SparseSort(Store store, uint64_t* nonZero, uint64_t* large, int32_t m, int32_t ceiling, int32_t largeCount)
      : store_(store), nonZero_(nonZero), large_(large), m_(m), ceiling_(ceiling), largeCount_(largeCount) {}

  void sort(int32_t left, int32_t right) {
    sortParts(left, right);
    if (left < right) leftAsItIs(left, right);
  }

 private:
  // The recursion; a part it stops at (past m, above the ceiling or without
  // a non-zero key) holds only zeros when m is the number of non-zero keys.
  void sortParts(int32_t& left, int32_t& right) {
    while (left < right && left < m_ && left <= ceiling_ && holdsNonZero(left, right)) {
      if (placeSingleLarge(left, right)) {
        left = right;  // sorted as far as it is read
        return;
      }
      if (right < m_ && m_ <= largeCount_) {
        sortAllLarge(left, right);
        left = right;  // sorted whole: no part of it is left as it is
        return;
      }
      int32_t j;
      if (large_.has(left))
        j = placeAboveLarge(left, right);
      else if (store_.key(left) > 0)
        j = placeAbove(left, right);
      else
        j = placeZero(left, right);
      if (j + 1 >= m_) {
        if (j + 1 < right) leftAsItIs(j + 1, right);
        right = j - 1;
      } else if (j - left < right - j) {  // the smaller part by recursion
        sort(left, j - 1);
        left = j + 1;
      } else {
        sort(j + 1, right);
        right = j - 1;
      }
    }
  }

  void leftAsItIs(int32_t left, int32_t right) {
    if constexpr (Store::kFollowsZeros) store_.zeros().zeroPart(left, right);
  }

  // A zero at `zero` and the key at x trade places.
  void exchangeZero(int32_t zero, int32_t x) {
    store_.exchange(zero, x);
    if (!nonZero_.has(x)) return;
    nonZero_.move(x, zero);
    if (large_.has(x)) large_.move(x, zero);
  }

  // A part holds the keys of its places in the sorted array, where the large
  // keys take places 0..largeCount - 1: one that starts at largeCount - 1
  // holds a single large key, above all its others, which the sort leaves at
  // the part's start; and when m <= largeCount, no other place of the part
  // is read. Exchanges that key there and returns true; false, having moved
  // nothing, for any other part or when the part's zeros are followed.
  bool placeSingleLarge(int32_t left, int32_t right) {
    if (Store::kFollowsZeros || m_ > largeCount_ || left != largeCount_ - 1) return false;
    const int32_t x = large_.next(left, std::min(right, ceiling_));
    store_.exchange(left, x);
    nonZero_.exchange(left, x);
    large_.exchange(left, x);
    return true;
  }

  // A part that ends below m <= the number of large keys holds only large
  // keys (the sorted array holds them at 0..m - 1): every position of it
  // stays in both sets whatever the exchanges, so it takes the literal sort.
  void sortAllLarge(int32_t left, int32_t right) {
    if constexpr (Store::kPacks)
      store_.sortWhole(left, right);
    else
      sorting_detail::placingSortBy([this](int32_t x) { return store_.key(x); }, left, right, sorting_detail::greater,
                                    [this](int32_t a, int32_t b) { store_.exchange(a, b); });
  }

  // A part that starts below the number of large keys holds one of them: the
  // sorted array holds them at 0..large - 1.
  bool holdsNonZero(int32_t left, int32_t right) const {
    return left < largeCount_ || nonZero_.next(left, right) <= right;
  }

  // Partition under a large pivot: every key that is not large lies below it.
  // Each exchange, and the pivot's last one, takes a key at or above the
  // pivot, a large one, from the downward stop, so only a key that is not
  // large at the upward stop moves any bit.
  int32_t placeAboveLarge(int32_t left, int32_t right) {
    return place(left, right, large_, [this](int32_t up, int32_t down) {
      if (!large_.has(up)) {
        large_.move(down, up);
        if (!nonZero_.has(up)) nonZero_.move(down, up);
      }
      store_.exchange(up, down);
    });
  }

  // Partition under a non-zero pivot that is not large: zeros lie below it.
  // The key at the downward stop, at or above the pivot, is not 0; the one at
  // the upward stop, at or below it, is not large.
  int32_t placeAbove(int32_t left, int32_t right) {
    return place(left, right, nonZero_, [this](int32_t up, int32_t down) {
      if (!nonZero_.has(up)) nonZero_.move(down, up);
      if (large_.has(down)) large_.move(down, up);
      store_.exchange(up, down);
    });
  }

  // Partition under a pivot p > 0 that stays at `left`; `candidates` holds
  // the pivot's position and every position whose key may be >= p, so the
  // downward scan, which passes every key below p, leaps to the previous
  // candidate. exchangeDown(up, down) exchanges an upward stop with a
  // downward one.
  template <typename ExchangeDown>
  int32_t place(int32_t left, int32_t right, const PositionSet& candidates, ExchangeDown exchangeDown) {
    const int32_t pivot = store_.key(left);
    int32_t i = left;
    int32_t j = right + 1;
    for (;;) {
      do ++i;
      while (i <= right && store_.key(i) > pivot);
      j = std::min(j - 1, ceiling_);  // the zeros above the ceiling lie below the pivot
      while (j > left && store_.key(j) < pivot) j = candidates.has(j) ? j - 1 : candidates.previous(j - 1, left);
      if (i < j) exchangeDown(i, j);
      if (i > j) break;
    }
    exchangeDown(left, j);
    return j;
  }

  // Partition under a zero pivot: the upward scan stops at every zero, the
  // downward one at every position. While both stop on zeros, each round
  // exchanges two zeros, which changes no key: those rounds are jumped.
  int32_t placeZero(int32_t left, int32_t right) {
    int32_t i = left;
    int32_t j = right + 1;
    for (;;) {
      if (j - 1 > i && !nonZero_.has(j - 1)) {
        const int32_t zerosDown = (j - 1) - nonZero_.previous(std::min(j - 1, ceiling_), left);
        const int32_t rounds = passZeroRounds(i, j, zerosDown);
        if constexpr (Store::kFollowsZeros)
          if (rounds > 0) store_.zeros().passedRounds(j, rounds);
        j -= rounds;
      }
      do ++i;
      while (i <= right && store_.key(i) > 0);
      --j;
      if (i < j) exchangeZero(i, j);  // the upward scan stops at zeros only
      if (i > j) break;
    }
    exchangeZero(left, j);
    return j;
  }

  // Under a zero pivot, the next `most` rounds meet zeros on the way down;
  // each exchanges the next zero above i (the upward scan passes every
  // non-zero key) with a zero, which changes no key. Passes those of them
  // whose upward stop still lies below their downward one, z + r < j for the
  // r-th: moves i to the last such stop and returns how many there were.
  int32_t passZeroRounds(int32_t& i, int32_t j, int32_t most) {
    int32_t rounds = 0;
    for (int32_t x = i + 1; rounds < most && x < j;) {
      const int32_t w = x >> 6;
      uint64_t zeros = ~nonZero_.word(w) & (kAll << (x & 63));
      const int32_t count = setBits(zeros);
      if (count > 0) {
        const int32_t highest = (w << 6) + 63 - std::countl_zero(zeros);
        if (rounds + count <= most && highest + rounds + count < j) {  // the whole word's zeros pass
          rounds += count;
          i = highest;
          if constexpr (Store::kFollowsZeros) passedWord(w, zeros);
        } else {
          for (; zeros != 0 && rounds < most; zeros &= zeros - 1) {
            const int32_t z = (w << 6) + std::countr_zero(zeros);
            if (z + rounds + 1 >= j) break;
            ++rounds;
            i = z;
            if constexpr (Store::kFollowsZeros) store_.zeros().passedZeros(z, 1);
          }
          return rounds;
        }
      }
      x = (w + 1) << 6;
    }
    return rounds;
  }

  // The zeros of word w that a jump passed, run by run.
  void passedWord(int32_t w, uint64_t zeros) {
    while (zeros != 0) {
      const int32_t from = std::countr_zero(zeros);
      const int32_t length = std::countr_one(zeros >> from);
      store_.zeros().passedZeros((w << 6) + from, length);
      zeros = length + from >= 64 ? 0 : zeros & (kAll << (from + length));
    }
  }

  Store store_;
  PositionSet nonZero_;
  PositionSet large_;
  int32_t m_;
  // No exchange moves a non-zero key above the highest one (the downward
  // scans stop at or below it, and only their stops take the keys from below),
  // so the highest non-zero position at the start bounds them all along.
  int32_t ceiling_;
  int32_t largeCount_;
};

// The highest position in 0..n-1 whose bit is set, or -1.
int32_t highestMember(const uint64_t* words, int32_t n) {
  for (size_t w = wordsFor(n); w-- > 0;)
    if (words[w] != 0) return static_cast<int32_t>(w * 64 + 63 - static_cast<size_t>(std::countl_zero(words[w])));
  return -1;
}

// The number of set bits in 0..n-1.
int32_t memberCount(const uint64_t* words, int32_t n) {
  int32_t count = 0;
  for (size_t w = 0; w < wordsFor(n); ++w) count += setBits(words[w]);
  return count;
}

}  // namespace

void ConditionalCounts::reset(int32_t n) {
  n_ = n;
  if (key_.size() < static_cast<size_t>(n)) {
    key_.resize(static_cast<size_t>(n), 0);
    companion_.resize(static_cast<size_t>(n), 0);
    nonZero_.resize(wordsFor(n), 0);
    large_.resize(wordsFor(n), 0);
    largeAt_.resize(static_cast<size_t>(n));
  }
}

void ConditionalCounts::sortLeading(int32_t m) {
  SparseSort(ArrayStore(key_.data(), companion_.data(), packed_), nonZero_.data(), large_.data(), m, top_, recorded_)
      .sort(0, n_ - 1);
}

// Each count with its position packed in one word, the count above: the
// words' descending order is the counts' (ties by position). Positions
// 0..m-1 are marked non-zero so that clear() finds them.
void ConditionalCounts::sortLeadingAnyTies(int32_t m) {
  const auto n = static_cast<size_t>(recorded_);
  if (packed_.size() < n) packed_.resize(n);
  uint64_t* v = packed_.data();
  for (size_t x = 0; x < n; ++x) {
    const int32_t k = largeAt_[x];
    v[x] = static_cast<uint64_t>(key_[k]) << 32 | static_cast<uint32_t>(k);
  }
  std::sort(v, v + n, std::greater<>());
  for (int32_t k = 0; k < m; ++k) {
    key_[k] = static_cast<int32_t>(v[k] >> 32);
    companion_[k] = static_cast<int32_t>(static_cast<uint32_t>(v[k]));
    nonZero_[k >> 6] |= uint64_t{1} << (k & 63);
  }
  top_ = std::max(top_, m - 1);
}

void ConditionalCounts::clear() {
  // No exchange of the sort moves a non-zero key above the highest one.
  const auto words = static_cast<size_t>(top_ + 1 + 63) / 64;
  for (size_t w = 0; w < words; ++w) {
    const uint64_t held = nonZero_[w];
    if (held != 0 && setBits(held) >= kDenseWord) {
      std::fill_n(key_.begin() + static_cast<std::ptrdiff_t>(w * 64), std::min<size_t>(64, key_.size() - w * 64), 0);
    } else {
      for (uint64_t word = held; word != 0; word &= word - 1)
        key_[w * 64 + static_cast<size_t>(std::countr_zero(word))] = 0;
    }
    nonZero_[w] = 0;
    large_[w] = 0;
  }
  top_ = -1;
  recorded_ = 0;
}

void sortLeadingDescending(int32_t* key, int32_t* companion, int32_t n, int32_t m, int32_t threshold) {
  std::vector<uint64_t> nonZero(wordsFor(n), 0);
  std::vector<uint64_t> large(wordsFor(n), 0);
  for (int32_t k = 0; k < n; ++k) {
    if (key[k] != 0) nonZero[k >> 6] |= uint64_t{1} << (k & 63);
    if (key[k] >= threshold) large[k >> 6] |= uint64_t{1} << (k & 63);
  }
  std::vector<uint64_t> packed;
  SparseSort(ArrayStore(key, companion, packed), nonZero.data(), large.data(), m, highestMember(nonZero.data(), n),
             memberCount(large.data(), n))
      .sort(0, n - 1);
}

namespace {

// The sort of the keys `held` gives, through the store makeStore() returns;
// the non-zero keys in their places.
template <typename MakeStore>
std::vector<KeyAndCompanion> sortHeld(int32_t n, std::unordered_map<int32_t, KeyAndCompanion>& held,
                                      MakeStore makeStore) {
  std::vector<uint64_t> nonZero(wordsFor(n), 0);
  for (const auto& [x, kc] : held) nonZero[static_cast<size_t>(x) >> 6] |= uint64_t{1} << (x & 63);
  std::vector<uint64_t> large = nonZero;  // threshold 1: every non-zero key is large
  const auto h = static_cast<int32_t>(held.size());
  SparseSort(makeStore(), nonZero.data(), large.data(), h, highestMember(nonZero.data(), n), h).sort(0, n - 1);
  std::vector<KeyAndCompanion> sorted;
  sorted.reserve(held.size());
  for (int32_t x = 0; x < h; ++x) sorted.push_back(held.at(x));
  return sorted;
}

}  // namespace

SortedWithZeros sortDescendingWithZeros(int32_t n, std::unordered_map<int32_t, KeyAndCompanion> held) {
  SortedWithZeros result{{}, ZeroOrder(n)};
  result.nonZero = sortHeld(n, held, [&] { return ZeroFollowingStore(held, result.zeros); });
  return result;
}

std::vector<KeyAndCompanion> sortNonZeroDescending(int32_t n, std::unordered_map<int32_t, KeyAndCompanion> held) {
  return sortHeld(n, held, [&] { return HashedStore(held); });
}

}  // namespace skarnel
