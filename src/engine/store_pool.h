// The window store of one size, held flat: per bucket the ids of its
// itemsets one after the other, their counts and their marks, in insertion
// order. An itemset of 4 ids whose ids and count fit in 16 bits takes 11
// bytes in place of an entry's 40; the store holds millions of them.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "engine/config.h"
#include "engine/itemset_pool.h"
#include "engine/packed_ints.h"

namespace skarnel {

// One bucket of a StorePool: its itemsets in insertion order, each with `width`
// ids (held in 16 bits while every id of the bucket fits), a count (in 16 bits
// while every count of the bucket fits; a count past 65535 or below 0 widens
// them) and a mark.
class StoreBucket {
 public:
  explicit StoreBucket(int32_t width = 1) : width_(static_cast<size_t>(width)) {}
  StoreBucket(const StoreBucket& other)
      : width_(other.width_), arrays_(other.arrays_ ? std::make_unique<Arrays>(*other.arrays_) : nullptr) {}
  StoreBucket& operator=(const StoreBucket& other) {
    if (this != &other) *this = StoreBucket(other);
    return *this;
  }
  StoreBucket(StoreBucket&&) noexcept = default;
  StoreBucket& operator=(StoreBucket&&) noexcept = default;
  ~StoreBucket() = default;

  size_t size() const { return arrays_ ? arrays_->marks.size() : 0; }
  bool empty() const { return size() == 0; }
  size_t width() const { return width_; }

  // The ids of itemset k: read into `room` (grown to width() when shorter)
  // when they are held in 16 bits, else the held ones. Valid until `room` or
  // the bucket changes. REQUIRES (as every routine given a k): k < size().
  std::span<const int32_t> ids(size_t k, std::vector<int32_t>& room) const {
    if (room.size() < width_) room.resize(width_);
    return arrays_->ids.read(k * width_, std::span<int32_t>(room).first(width_));
  }
  // True when itemset k holds `ids` (of width() ids) position by position.
  bool holds(size_t k, std::span<const int32_t> ids) const {
    return arrays_->ids.equalAt(k * width_, ids.first(width_));
  }
  // fn(k, ids of itemset k) for every itemset in order (the ids valid during the call).
  template <typename Fn>
  void forEachIds(Fn fn) const {
    if (arrays_) arrays_->ids.forEachGroup(width_, fn);
  }
  int32_t count(size_t k) const { return arrays_->counts[k]; }
  void setCount(size_t k, int32_t count) {
    if (!PackedInts::fitsNarrow(count)) arrays_->counts.widen();
    arrays_->counts.set(k, count);
  }
  uint8_t mark(size_t k) const { return arrays_->marks[k]; }
  void setMark(size_t k, uint8_t mark) { arrays_->marks[k] = mark; }
  // Every itemset's mark.
  std::span<uint8_t> marks() { return arrays_ ? std::span<uint8_t>(arrays_->marks) : std::span<uint8_t>(); }
  std::span<const uint8_t> marks() const {
    return arrays_ ? std::span<const uint8_t>(arrays_->marks) : std::span<const uint8_t>();
  }

  // Appends an itemset (the first width() of `ids`) with its count and mark.
  void append(std::span<const int32_t> ids, int32_t count, uint8_t mark);
  // Room for n itemsets without a new allocation; with `wideIds` the ids
  // are held in 32 bits first (ids past 16 bits are to come).
  void reserve(size_t n, bool wideIds = false);
  // Itemsets the bucket holds room for.
  size_t capacity() const { return arrays_ ? arrays_->marks.capacity() : 0; }
  // Keeps the itemsets k for which keep(k) is true (asked once each, in
  // order), in their order. A bucket left empty keeps its room, as a vector
  // of entries does (the next batch mostly brings as many again: releasing it
  // made every batch allocate it anew, all workers waiting on the one
  // allocator lock), unless its ids or counts were held in 32 bits: it is
  // then released, to hold 16-bit values again.
  template <typename Keep>
  void keepIf(Keep keep);
  // Bytes the bucket's arrays hold (their values' room).
  size_t heldBytes() const {
    if (!arrays_) return 0;
    return arrays_->ids.heldBytes() + arrays_->counts.heldBytes() + arrays_->marks.capacity();
  }
  // Whether the ids and the counts are held in 16 bits each.
  bool narrowValues() const { return !arrays_ || (!arrays_->ids.wide() && !arrays_->counts.wide()); }
  // Bytes of the arrays themselves beside the bucket: 0 while it is empty.
  size_t arraysBytes() const { return arrays_ ? sizeof(Arrays) : 0; }

 private:
  // A bucket's arrays, made at its first itemset and released when it is
  // emptied: most buckets of most sizes stay empty, and an empty bucket so
  // takes the bytes of a pointer, not of five arrays.
  struct Arrays {
    PackedInts ids;
    PackedInts counts;
    std::vector<uint8_t> marks;
  };
  Arrays& arrays();
  void release() { arrays_.reset(); }

  size_t width_;
  std::unique_ptr<Arrays> arrays_;  // null while the bucket is empty
};

// The itemsets of one size in noOfSlot buckets (bucketOf their ids), each
// bucket in insertion order: what an ItemsetPool of that size holds, flat.
class StorePool {
 public:
  // Empty, for itemsets of `size` ids.
  explicit StorePool(int32_t size = 1);
  // The entries of `pool` (their first `size` ids, count and mark), in its
  // bucket order. REQUIRES: each entry holds at least `size` ids; marks 0..255.
  StorePool(const ItemsetPool& pool, int32_t size);

  int32_t size() const { return size_; }
  StoreBucket& bucket(int32_t b) { return buckets_[static_cast<size_t>(b)]; }
  const StoreBucket& bucket(int32_t b) const { return buckets_[static_cast<size_t>(b)]; }
  // Number of itemsets, the sum of the bucket lengths.
  int64_t totalEntries() const;
  // Bytes the buckets hold.
  size_t heldBytes() const;
  // The same itemsets as entries (size, ids, count, mark), bucket by bucket in order.
  ItemsetPool entries() const;

 private:
  int32_t size_;
  std::vector<StoreBucket> buckets_;
};

// One store per size (index = size - 1): `set F`.
using StoreSet = std::vector<StorePool>;

template <typename Keep>
void StoreBucket::keepIf(Keep keep) {
  if (!arrays_) return;
  Arrays& a = *arrays_;
  const size_t n = size();
  size_t kept = 0;
  for (size_t k = 0; k < n; ++k) {
    if (!keep(k)) continue;
    if (kept != k) {
      for (size_t i = 0; i < width_; ++i) a.ids.set(kept * width_ + i, a.ids[k * width_ + i]);
      a.counts.set(kept, a.counts[k]);
      a.marks[kept] = a.marks[k];
    }
    ++kept;
  }
  if (kept == 0 && !narrowValues()) {
    release();
    return;
  }
  a.ids.resize(kept * width_);
  a.counts.resize(kept);
  a.marks.resize(kept);
}

}  // namespace skarnel
