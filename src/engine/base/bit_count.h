// The number of set bits of a word, without the processor's instruction: a
// portable build cannot assume it, and std::popcount then becomes a library
// call in every inner loop.
#pragma once

#include <cstdint>

namespace skarnel {

inline int32_t setBits(uint64_t x) {
  x -= (x >> 1) & 0x5555555555555555u;
  x = (x & 0x3333333333333333u) + ((x >> 2) & 0x3333333333333333u);
  x = (x + (x >> 4)) & 0x0f0f0f0f0f0f0f0fu;
  return static_cast<int32_t>((x * 0x0101010101010101u) >> 56);
}

}  // namespace skarnel
