#include "engine/packed_ints.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace skarnel {
namespace {

// Random resizes, writes, overlapping moves and reads against a plain
// vector of the same values; a value past 16 bits (or below 0) is written
// only after widening, as the pools do. The array stays narrow until then
// and holds exactly 2 bytes a value while narrow, 4 once wide.
TEST(PackedInts, ReadsBackWhatAPlainVectorHoldsNarrowOrWide) {
  std::mt19937 rng(65535);
  const int32_t edges[] = {0, 1, 65535, 65536, -1, 1 << 24};
  for (int32_t round = 0; round < 40; ++round) {
    PackedInts packed;
    std::vector<int32_t> plain;
    std::vector<int32_t> room;
    for (int32_t step = 0; step < 200; ++step) {
      const auto what = rng() % 10;
      if (what == 0 || plain.empty()) {
        const size_t n = rng() % 64;
        packed.resize(n);
        plain.resize(n);
      } else if (what < 6) {
        const size_t k = rng() % plain.size();
        const int32_t value = rng() % 8 == 0 ? edges[rng() % std::size(edges)] : static_cast<int32_t>(rng() % 300);
        if (!packed.wide() && !PackedInts::fitsNarrow(value)) {
          if (round % 2 == 0) continue;  // these rounds stay narrow throughout
          packed.widen();
        }
        packed.set(k, value);
        plain[k] = value;
      } else if (what < 8) {
        const size_t end = rng() % (plain.size() + 1);
        const size_t to = rng() % (end + 1);
        const size_t from = rng() % (to + 1);
        packed.moveBackward(from, to, end);
        std::copy_backward(plain.begin() + static_cast<std::ptrdiff_t>(from),
                           plain.begin() + static_cast<std::ptrdiff_t>(to),
                           plain.begin() + static_cast<std::ptrdiff_t>(end));
      } else {
        const size_t first = rng() % plain.size();
        room.assign(rng() % (plain.size() - first + 1), -7);
        const std::span<const int32_t> got = packed.read(first, room);
        ASSERT_TRUE(std::equal(got.begin(), got.end(), plain.begin() + static_cast<std::ptrdiff_t>(first),
                               plain.begin() + static_cast<std::ptrdiff_t>(first + room.size())))
            << "round " << round << " step " << step;
      }
      ASSERT_EQ(packed.size(), plain.size());
      for (size_t k = 0; k < plain.size(); ++k) ASSERT_EQ(packed[k], plain[k]) << "round " << round << " at " << k;
    }
    if (round % 2 == 0) {
      EXPECT_FALSE(packed.wide()) << "round " << round;
    }
  }
}

// Growing takes room for exactly the new length, narrow or wide; widening
// keeps the values and frees the narrow array.
TEST(PackedInts, HoldsTwoBytesAValueUntilWidened) {
  PackedInts packed;
  packed.resize(1000);
  packed.set(999, 65535);
  EXPECT_EQ(packed.heldBytes(), 2000u);
  packed.resize(1500);
  EXPECT_EQ(packed.heldBytes(), 3000u);
  packed.widen();
  EXPECT_TRUE(packed.wide());
  EXPECT_EQ(packed.heldBytes(), 6000u);
  EXPECT_EQ(packed[999], 65535);
  packed.set(0, -5);
  packed.resize(1600);
  EXPECT_EQ(packed.heldBytes(), 6400u);
  EXPECT_EQ(packed[0], -5);
  EXPECT_EQ(packed[1599], 0);
}

}  // namespace
}  // namespace skarnel
