/*
 * Both peaks come from one getrusage helper, told whose usage to ask for; a failed call or a
 * negative figure counts as unknown.
 */
#include "engine/base/process_usage.h"

#include <sys/resource.h>

namespace skarnel {

namespace {

int64_t maxResidentBytes(int who) {
  rusage usage{};
  if (getrusage(who, &usage) != 0 || usage.ru_maxrss < 0) return 0;
  return static_cast<int64_t>(usage.ru_maxrss) * 1024;  // kilobytes on Linux
}

}  // namespace

int64_t peakMemoryBytes() { return maxResidentBytes(RUSAGE_SELF); }

int64_t peakChildMemoryBytes() { return maxResidentBytes(RUSAGE_CHILDREN); }

}  // namespace skarnel
