// The ids of one itemset as an entry holds them: up to kInlineIds in the
// entry itself, more in one heap array, so that the entries of the usual
// sizes take no allocation of their own (a pool or a candidate array of
// them is one allocation, not one per entry).
#pragma once

#include <algorithm>
#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <span>
#include <vector>

namespace skarnel {

class ItemIds {
 public:
  using value_type = int32_t;
  using size_type = size_t;
  using iterator = int32_t*;
  using const_iterator = const int32_t*;
  using reference = int32_t&;
  using const_reference = const int32_t&;

  // Itemsets of at most this many ids are held in place.
  static constexpr size_t kInlineIds = 5;

  ItemIds() = default;
  ItemIds(std::initializer_list<int32_t> ids) { assign(ids.begin(), ids.end()); }
  template <typename It>
  ItemIds(It first, It last) {
    assign(first, last);
  }
  // Not explicit, nor the conversion back below: the ids stand in for a
  // vector wherever one is given or wanted.
  ItemIds(const std::vector<int32_t>& ids) { assign(ids.begin(), ids.end()); }
  ItemIds(const ItemIds& other) { assign(other.begin(), other.end()); }
  ItemIds(ItemIds&& other) noexcept { take(other); }
  ItemIds& operator=(const ItemIds& other) {
    if (this != &other) assign(other.begin(), other.end());
    return *this;
  }
  ItemIds& operator=(ItemIds&& other) noexcept {
    if (this != &other) take(other);
    return *this;
  }
  ~ItemIds() = default;

  // Holds a copy of the ids [first, last), which may be this object's own.
  template <typename It>
  void assign(It first, It last) {
    const auto n = static_cast<size_t>(std::distance(first, last));
    if (n > kInlineIds) {
      auto ids = std::make_unique_for_overwrite<int32_t[]>(n);
      std::copy(first, last, ids.get());
      heap_ = std::move(ids);
    } else {
      std::array<int32_t, kInlineIds> ids{};
      std::copy(first, last, ids.begin());
      inline_ = ids;
      heap_.reset();
    }
    size_ = static_cast<uint32_t>(n);
  }
  // Appends one id (past the inline room, one allocation per call: for
  // building small itemsets, not long lists).
  void push_back(int32_t id);
  void clear() {
    heap_.reset();
    size_ = 0;
  }

  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  int32_t* data() { return heap_ ? heap_.get() : inline_.data(); }
  const int32_t* data() const { return heap_ ? heap_.get() : inline_.data(); }
  int32_t* begin() { return data(); }
  int32_t* end() { return data() + size_; }
  const int32_t* begin() const { return data(); }
  const int32_t* end() const { return data() + size_; }
  int32_t& operator[](size_t k) { return data()[k]; }
  const int32_t& operator[](size_t k) const { return data()[k]; }

  // A copy as a vector, for callers that key maps or sets by it.
  operator std::vector<int32_t>() const { return {begin(), end()}; }

  friend bool operator==(const ItemIds& a, const ItemIds& b) { return std::ranges::equal(a, b); }
  friend std::strong_ordering operator<=>(const ItemIds& a, const ItemIds& b) {
    return std::lexicographical_compare_three_way(a.begin(), a.end(), b.begin(), b.end());
  }
  friend bool operator==(const ItemIds& a, const std::vector<int32_t>& b) { return std::ranges::equal(a, b); }

 private:
  void take(ItemIds& other) noexcept {
    size_ = other.size_;
    inline_ = other.inline_;
    heap_ = std::move(other.heap_);
    other.size_ = 0;
  }

  std::array<int32_t, kInlineIds> inline_{};
  uint32_t size_ = 0;
  std::unique_ptr<int32_t[]> heap_;  // the ids when there are more than kInlineIds
};

inline void ItemIds::push_back(int32_t id) {
  std::vector<int32_t> grown(begin(), end());
  grown.push_back(id);
  assign(grown.begin(), grown.end());
}

}  // namespace skarnel
