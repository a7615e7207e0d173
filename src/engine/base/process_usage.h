// What the process has used so far, as the operating system counts it.
#pragma once

#include <cstdint>

namespace skarnel {

// Peak resident memory of this process so far, in bytes (0 when unknown).
int64_t peakMemoryBytes();
// The same for the largest finished child process.
int64_t peakChildMemoryBytes();

}  // namespace skarnel
