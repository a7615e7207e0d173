// Indices run side by side on the caller and a pool's free workers: each
// once, failures rethrown in index order, nesting that cannot stall.
#include "engine/base/worker_pool.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <future>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "engine/base/errors.h"
#include "engine/stream/report.h"

namespace skarnel {
namespace {

#ifndef SKARNEL_SANITIZED  // the sanitizers' shadow memory does not fit under an address-space limit
// The address space in bytes this process has mapped now.
rlim_t mappedBytes() {
  std::ifstream statm("/proc/self/statm");
  rlim_t pages = 0;
  statm >> pages;
  return pages * static_cast<rlim_t>(sysconf(_SC_PAGESIZE));
}

constexpr rlim_t kMiB = 1024 * 1024;

void limitAddressSpace(rlim_t room) {
  const rlimit limit = {mappedBytes() + room, RLIM_INFINITY};
  setrlimit(RLIMIT_AS, &limit);
}

// Room for a few thread stacks: a pool asked for a thousand workers starts
// fewer, and they do the work. Exits 0 when so.
[[noreturn]] void poolUnderALimit() {
  limitAddressSpace(64 * kMiB);
  WorkerPool pool(1000);
  std::promise<void> done;
  pool.submit([&] { done.set_value(); });
  done.get_future().wait();
  std::exit(pool.workers() >= 1 && pool.workers() < 1000 ? 0 : 2);
}

// Room for no thread: the pool ends with its one line.
[[noreturn]] void poolWithoutRoom() {
  limitAddressSpace(kMiB);
  try {
    WorkerPool pool(4);
  } catch (const RunError& e) {
    std::fputs(e.message().c_str(), stderr);
    std::exit(e.status());
  }
  std::exit(0);
}

// Threads the system refuses give fewer workers, or one line when none
// starts; both used to end in std::terminate (status 134).
TEST(WorkerPool, RefusedThreadsGiveFewerWorkersOrOneLine) {
  EXPECT_EXIT(poolUnderALimit(), ::testing::ExitedWithCode(0), "");
  EXPECT_EXIT(poolWithoutRoom(), ::testing::ExitedWithCode(1),
              "^cannot start a worker thread: Resource temporarily unavailable \\(the system's");
}
#endif

TEST(ForEachIndex, WithoutAPoolRunsEveryIndexInOrderOnTheCaller) {
  std::vector<size_t> seen;
  const std::thread::id caller = std::this_thread::get_id();
  bool elsewhere = false;
  forEachIndex(nullptr, 5, [&](size_t i) {
    seen.push_back(i);
    elsewhere = elsewhere || std::this_thread::get_id() != caller;
  });
  EXPECT_EQ(seen, (std::vector<size_t>{0, 1, 2, 3, 4}));
  EXPECT_FALSE(elsewhere);
  forEachIndex(nullptr, 0, [&](size_t) { seen.clear(); });
  EXPECT_EQ(seen.size(), 5u);
}

TEST(ForEachIndex, EveryIndexRunsOnceWhateverThePool) {
  for (int32_t workers : {1, 2, 7}) {
    WorkerPool pool(workers);
    for (size_t n : {size_t{1}, size_t{2}, size_t{50}, size_t{1000}}) {
      std::vector<std::atomic<int>> runs(n);
      forEachIndex(&pool, n, [&](size_t i) { runs[i].fetch_add(1); });
      for (size_t i = 0; i < n; ++i) ASSERT_EQ(runs[i].load(), 1) << workers << " workers, " << n << " indices";
    }
  }
}

// A failure stops nothing, and the lowest one comes out, as a loop over the
// indices would meet it first.
TEST(ForEachIndex, TheLowestFailureIsThrownAfterEveryIndexRan) {
  WorkerPool pool(3);
  for (WorkerPool* helpers : {static_cast<WorkerPool*>(nullptr), &pool}) {
    std::atomic<int> ran{0};
    try {
      forEachIndex(helpers, 40, [&](size_t i) {
        ran.fetch_add(1);
        if (i == 7 || i == 31) throw std::runtime_error("index " + std::to_string(i));
      });
      ADD_FAILURE() << "nothing thrown";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "index 7");
    }
    EXPECT_EQ(ran.load(), 40);
  }
}

// Indices that spread their own work over the same pool finish even when
// every worker is taken by an outer index.
TEST(ForEachIndex, NestedRunsOnOnePoolFinish) {
  WorkerPool pool(2);
  std::atomic<int> inner{0};
  forEachIndex(&pool, 6, [&](size_t) { forEachIndex(&pool, 30, [&](size_t) { inner.fetch_add(1); }); });
  EXPECT_EQ(inner.load(), 180);
}

// A thread the system refuses leaves the pool with the workers it has; with
// none, one line says so.
TEST(WorkerPool, ARefusedThreadLeavesTheWorkersStarted) {
  const auto refuseFrom = [](int32_t first) {
    return [first](int32_t t) {
      if (t >= first) throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    };
  };
  WorkerPool some(5, refuseFrom(2));
  EXPECT_EQ(some.workers(), 2);
  std::atomic<int> ran{0};
  forEachIndex(&some, 100, [&](size_t) { ran.fetch_add(1); });
  EXPECT_EQ(ran.load(), 100);
  try {
    WorkerPool none(5, refuseFrom(0));
    ADD_FAILURE() << "nothing thrown";
  } catch (const RunError& e) {
    EXPECT_EQ(e.message(),
              "cannot start a worker thread: Resource temporarily unavailable (the system's limit on threads or "
              "address space)\n");
    EXPECT_EQ(e.status(), 1);
  }
}

// Workers with nothing to do wait blocked: they cost the process no CPU
// while it does something else (the reference run beside an idle pool).
TEST(WorkerPool, IdleWorkersCostTheProcessNoCpu) {
  const WorkerPool pool(8);
  const CpuSpan process;
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  const CpuTimes used = process.elapsed();
  EXPECT_LT(used.user + used.system, 0.05F);  // 8 spinning workers would take 0.8 s
}

TEST(UsableCores, QuotasRoundUpAndNoneMeansNoBound) {
  const std::vector<std::pair<std::string, int32_t>> cpuMax = {
      {"max 100000", 0}, {"200000 100000", 2}, {"150000 100000", 2}, {"50000 100000", 1},
      {"", 0},           {"abc 100000", 0},    {"100000 0", 0},
  };
  for (const auto& [line, cores] : cpuMax) EXPECT_EQ(coresOfCpuMax(line), cores) << line;
  EXPECT_EQ(coresOfQuota(-1, 100000), 0);  // cgroup v1: no quota
  EXPECT_EQ(coresOfQuota(300000, 100000), 3);
  EXPECT_GE(usableCores(), 1);
  EXPECT_EQ(threadsFor(0), usableCores());
  EXPECT_EQ(threadsFor(3), 3);
}

}  // namespace
}  // namespace skarnel
