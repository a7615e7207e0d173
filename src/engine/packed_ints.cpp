#include "engine/packed_ints.h"

#include <algorithm>

namespace skarnel {

namespace {

// Length n of `values`, a grown array taking room for exactly n (resize
// alone would double it past what a pool ever needs).
template <typename T>
void resizeExactly(std::vector<T>& values, size_t n) {
  if (n > values.capacity()) values.reserve(n);
  values.resize(n);
}

template <typename T>
void moveWithin(std::vector<T>& values, size_t from, size_t to, size_t end) {
  std::copy_backward(values.begin() + static_cast<std::ptrdiff_t>(from),
                     values.begin() + static_cast<std::ptrdiff_t>(to),
                     values.begin() + static_cast<std::ptrdiff_t>(end));
}

}  // namespace

void PackedInts::widen() {
  if (wide_) return;
  wideValues_.reserve(narrowValues_.capacity());  // the room reserved for values to come stays
  wideValues_.assign(narrowValues_.begin(), narrowValues_.end());
  std::vector<uint16_t>().swap(narrowValues_);
  wide_ = true;
}

void PackedInts::resize(size_t n) {
  if (wide_)
    resizeExactly(wideValues_, n);
  else
    resizeExactly(narrowValues_, n);
}

void PackedInts::moveBackward(size_t from, size_t to, size_t end) {
  if (wide_)
    moveWithin(wideValues_, from, to, end);
  else
    moveWithin(narrowValues_, from, to, end);
}

}  // namespace skarnel
