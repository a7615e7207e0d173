// A fixed set of worker threads taking tasks in the order they are given.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

namespace skarnel {

class WorkerPool {
 public:
  // Starts `threads` workers (at least one). When the system refuses a thread
  // (no memory or address space left, a process limit), the pool keeps the
  // workers started so far; when it refuses the first, throws RunError
  // ("cannot start a worker thread: <reason>", status 1). `beforeStart(t)` is
  // called before worker t starts; what it throws as std::system_error is
  // taken as that refusal (for tests).
  explicit WorkerPool(int32_t threads, const std::function<void(int32_t)>& beforeStart = {});
  // Tasks not yet started are dropped; the running ones finish first.
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // Queues `task` for the next free worker. A task must not throw.
  void submit(std::function<void()> task);
  // The same, ahead of every task still queued.
  void submitFirst(std::function<void()> task);
  int32_t workers() const { return static_cast<int32_t>(workers_.size()); }

 private:
  void work(std::stop_token stop);

  std::mutex mutex_;
  std::condition_variable_any ready_;
  std::deque<std::function<void()>> tasks_;
  std::vector<std::jthread> workers_;
};

// Runs body(i) once for every i in [0, n), each on one thread, and returns
// when all have finished. The calling thread takes indices in ascending
// order; with a pool, free workers help by taking the next ones (queued
// ahead of the pool's other tasks, so nesting cannot stall: a caller that
// finds no help does the rest itself). Without a pool (null) everything runs
// on the calling thread, in index order. A body that throws does not stop
// the others: once all have finished, the failure of the lowest index is
// rethrown, the others dropped.
void forEachIndex(WorkerPool* pool, size_t n, const std::function<void(size_t)>& body);

// Number of threads meant by `requested`: itself when positive, otherwise
// one per usable core.
int32_t threadsFor(int32_t requested);

// The cores this process may use (at least one): those of its CPU affinity
// mask (taskset, cpusets), bounded by its cgroup's CPU quota rounded up
// (cgroup v2 cpu.max, or v1 cpu.cfs_quota_us over cpu.cfs_period_us).
int32_t usableCores();

// The cores a CPU quota of `quota` over `period` (microseconds each) gives,
// rounded up; 0 when there is no quota (`quota` <= 0 or `period` <= 0).
int32_t coresOfQuota(int64_t quota, int64_t period);

// The cores that a cgroup v2 "cpu.max" line gives ("max 100000": none, 0;
// "200000 100000": 2; anything else: 0).
int32_t coresOfCpuMax(const std::string& line);

}  // namespace skarnel
