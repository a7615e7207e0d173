// A sequence of ints held in 16 bits each while every value allows it, and
// in 32 bits once one does not: the flat batch pools keep millions of ids
// and counts, most of them small.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <vector>

namespace skarnel {

class PackedInts {
 public:
  // Values held in 16 bits: from 0 to kNarrowMost.
  static constexpr int32_t kNarrowMost = std::numeric_limits<uint16_t>::max();
  static bool fitsNarrow(int32_t value) { return value >= 0 && value <= kNarrowMost; }

  // Empty, narrow.
  PackedInts() = default;

  size_t size() const { return wide_ ? wideValues_.size() : narrowValues_.size(); }
  // True once the values are held in 32 bits each.
  bool wide() const { return wide_; }
  // Bytes of the arrays' capacity.
  size_t heldBytes() const {
    return narrowValues_.capacity() * sizeof(uint16_t) + wideValues_.capacity() * sizeof(int32_t);
  }

  int32_t operator[](size_t k) const { return wide_ ? wideValues_[k] : narrowValues_[k]; }
  // REQUIRES: k < size(); wide() or fitsNarrow(value).
  void set(size_t k, int32_t value) {
    if (wide_)
      wideValues_[k] = value;
    else
      narrowValues_[k] = static_cast<uint16_t>(value);
  }
  // Values [at, at + values.size()) = `values`. REQUIRES: in range; wide()
  // or every value fitsNarrow.
  void set(size_t at, std::span<const int32_t> values) {
    if (wide_)
      std::copy(values.begin(), values.end(), wideValues_.begin() + static_cast<std::ptrdiff_t>(at));
    else
      for (size_t i = 0; i < values.size(); ++i) narrowValues_[at + i] = static_cast<uint16_t>(values[i]);
  }
  // Values [first, first + out.size()), into `out` when they are held
  // narrow; when wide, the held values themselves (out is not written).
  std::span<const int32_t> read(size_t first, std::span<int32_t> out) const {
    if (wide_) return std::span<const int32_t>(wideValues_).subspan(first, out.size());
    for (size_t i = 0; i < out.size(); ++i) out[i] = narrowValues_[first + i];
    return out;
  }

  // True when values [first, first + values.size()) equal `values`.
  // REQUIRES: in range.
  bool equalAt(size_t first, std::span<const int32_t> values) const {
    if (wide_)
      return std::equal(values.begin(), values.end(), wideValues_.begin() + static_cast<std::ptrdiff_t>(first));
    const uint16_t* held = narrowValues_.data() + first;
    for (size_t i = 0; i < values.size(); ++i)
      if (held[i] != values[i]) return false;
    return true;
  }
  // fn(k, values [k * width, (k + 1) * width)) for k = 0, 1, ... while they
  // are in range, the values read as `read` gives them. REQUIRES: width >= 1.
  template <typename Fn>
  void forEachGroup(size_t width, Fn fn) const;

  // Appends `values`, the arrays growing as a vector does (for appends one
  // at a time). REQUIRES: wide() or every value fitsNarrow.
  void append(std::span<const int32_t> values) {
    if (wide_)
      wideValues_.insert(wideValues_.end(), values.begin(), values.end());
    else
      for (int32_t v : values) narrowValues_.push_back(static_cast<uint16_t>(v));
  }
  // Room for n values without a new allocation; the values stay.
  void reserve(size_t n) {
    if (wide_)
      wideValues_.reserve(n);
    else
      narrowValues_.reserve(n);
  }
  // Values the arrays hold room for.
  size_t capacity() const { return wide_ ? wideValues_.capacity() : narrowValues_.capacity(); }

  // Holds the same values in 32 bits each (nothing when already wide), with
  // room for as many as were reserved.
  void widen();
  // Length n (new values 0); a grown array takes room for exactly n.
  void resize(size_t n);
  // Moves the values [from, to) so that they end just before `end`, the
  // ranges may overlap (as std::copy_backward). REQUIRES: to <= end <= size().
  void moveBackward(size_t from, size_t to, size_t end);

 private:
  bool wide_ = false;
  std::vector<uint16_t> narrowValues_;  // while !wide_
  std::vector<int32_t> wideValues_;     // once wide_
};

template <typename Fn>
void PackedInts::forEachGroup(size_t width, Fn fn) const {
  const size_t groups = size() / width;
  if (wide_) {
    for (size_t k = 0; k < groups; ++k) fn(k, std::span<const int32_t>(wideValues_.data() + k * width, width));
    return;
  }
  std::vector<int32_t> room(width);
  const uint16_t* held = narrowValues_.data();
  for (size_t k = 0; k < groups; ++k, held += width) {
    for (size_t i = 0; i < width; ++i) room[i] = held[i];
    fn(k, std::span<const int32_t>(room));
  }
}

}  // namespace skarnel
