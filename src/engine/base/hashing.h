// What the engine's hash tables share: the hash of id lists and the fill at
// which an open-addressing table grows.
#pragma once

#include <cstddef>
#include <cstdint>

namespace skarnel {

// Id lists (itemset ids, ranks) hash by an FNV-style xor-multiply per id, from
// a seed whose bits are well mixed (2^64 over the golden ratio); the order of
// the ids counts.
inline constexpr uint64_t kIdHashSeed = 0x9e3779b97f4a7c15ULL;
inline constexpr uint64_t kIdHashPrime = 0x100000001b3ULL;  // the 64-bit FNV prime

// `h` with `id` mixed in.
inline uint64_t mixId(uint64_t h, int32_t id) { return (h ^ static_cast<uint32_t>(id)) * kIdHashPrime; }

// One id alone, spread over 32 bits by Fibonacci hashing (2^32 over the
// golden ratio), for tables indexed by the low bits.
inline uint32_t spreadId(int32_t id) { return static_cast<uint32_t>(id) * 0x9e3779b1u; }

// Open-addressing tables hold at least this many cells per entry (at most
// half full), so that a probe ends after a few cells.
inline constexpr size_t kCellsPerEntry = 2;

}  // namespace skarnel
