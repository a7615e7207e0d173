// What the run's CPU spans count: the process's span every thread, the
// calling thread's span that thread alone.
#include "engine/stream/report.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <thread>

namespace skarnel {
namespace {

float total(const CpuTimes& t) { return t.user + t.system; }

// Keeps a thread busy until it has used `seconds` of its own CPU.
void burnOwnCpu(float seconds) {
  const CpuSpan own(CpuOf::callingThread);
  volatile unsigned sink = 0;
  while (total(own.elapsed()) < seconds)
    for (unsigned i = 0; i < 100000; ++i) sink = sink + i;
}

TEST(CpuSpan, TheCallingThreadsSpanLeavesOutWhatAnotherThreadUses) {
  const CpuSpan process;
  const CpuSpan caller(CpuOf::callingThread);
  std::thread([] { burnOwnCpu(0.05F); }).join();  // the caller waits, blocked
  EXPECT_GE(total(process.elapsed()), 0.05F);
  EXPECT_LT(total(caller.elapsed()), 0.025F);
}

TEST(CpuSpan, TheCallingThreadsSpanCountsItsOwnWork) {
  const CpuSpan caller(CpuOf::callingThread);
  burnOwnCpu(0.03F);
  EXPECT_GE(total(caller.elapsed()), 0.03F);
}

}  // namespace
}  // namespace skarnel
