#include "engine/base/worker_pool.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <system_error>

#include "engine/base/errors.h"

namespace skarnel {

WorkerPool::WorkerPool(int32_t threads, const std::function<void(int32_t)>& beforeStart) {
  const int32_t n = std::max(threads, 1);
  workers_.reserve(static_cast<size_t>(n));
  for (int32_t t = 0; t < n; ++t) {
    try {
      if (beforeStart) beforeStart(t);
      workers_.emplace_back([this](std::stop_token stop) { work(stop); });
    } catch (const std::system_error& e) {
      if (workers_.empty())
        throw RunError(std::string("cannot start a worker thread: ") + e.code().message() +
                           " (the system's limit on threads or address space)\n",
                       1);
      return;  // the workers started do the work: the output is the same
    }
  }
}

WorkerPool::~WorkerPool() {
  for (std::jthread& w : workers_) w.request_stop();
  workers_.clear();  // joins every worker before the queue goes
}

void WorkerPool::submit(std::function<void()> task) {
  {
    const std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
  }
  ready_.notify_one();
}

void WorkerPool::submitFirst(std::function<void()> task) {
  {
    const std::lock_guard lock(mutex_);
    tasks_.push_front(std::move(task));
  }
  ready_.notify_one();
}

void WorkerPool::work(std::stop_token stop) {
  for (;;) {
    std::function<void()> task;
    {
      std::unique_lock lock(mutex_);
      ready_.wait(lock, stop, [this] { return !tasks_.empty(); });
      if (stop.stop_requested()) return;
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    task();
  }
}

namespace {

// The indices of one forEachIndex call, shared with the workers that help:
// each index is taken by exactly one thread.
class IndexRun {
 public:
  IndexRun(size_t n, const std::function<void(size_t)>& body) : n_(n), body_(body), failures_(n) {}

  // Runs indices until none is left. `body_` is only called on a taken
  // index, so a helper that comes after the caller returned touches nothing
  // of the caller's.
  void work() {
    for (size_t i = next_.fetch_add(1); i < n_; i = next_.fetch_add(1)) {
      try {
        body_(i);
      } catch (...) {
        failures_[i] = std::current_exception();
      }
      finished();
    }
  }
  // Waits for every index, then rethrows the lowest failure. The failures
  // are let go here: a helper that drops the run last then holds none.
  void finish() {
    std::unique_lock lock(mutex_);
    done_.wait(lock, [this] { return finished_ == n_; });
    std::exception_ptr lowest;
    for (std::exception_ptr& f : failures_)
      if (f && !lowest) lowest = std::move(f);
    std::vector<std::exception_ptr>().swap(failures_);
    if (lowest) std::rethrow_exception(lowest);
  }

 private:
  void finished() {
    {
      const std::lock_guard lock(mutex_);
      ++finished_;
    }
    done_.notify_all();
  }

  const size_t n_;
  const std::function<void(size_t)>& body_;
  std::atomic<size_t> next_{0};
  std::mutex mutex_;
  std::condition_variable done_;
  size_t finished_ = 0;
  std::vector<std::exception_ptr> failures_;  // by index; read once all have finished
};

}  // namespace

void forEachIndex(WorkerPool* pool, size_t n, const std::function<void(size_t)>& body) {
  if (n == 0) return;
  const auto run = std::make_shared<IndexRun>(n, body);
  if (pool != nullptr) {
    const auto helpers = std::min(n - 1, static_cast<size_t>(pool->workers()));
    for (size_t h = 0; h < helpers; ++h) pool->submitFirst([run] { run->work(); });
  }
  run->work();
  run->finish();
}

int32_t threadsFor(int32_t requested) {
  if (requested > 0) return requested;
  return usableCores();
}

int32_t coresOfQuota(int64_t quota, int64_t period) {
  if (quota <= 0 || period <= 0) return 0;
  return static_cast<int32_t>(std::min<int64_t>((quota + period - 1) / period, INT32_MAX));
}

int32_t coresOfCpuMax(const std::string& line) {
  std::istringstream in(line);
  std::string quota;
  int64_t period = 0;
  if (!(in >> quota >> period) || quota == "max") return 0;
  char* end = nullptr;
  const long long q = std::strtoll(quota.c_str(), &end, 10);
  return end == quota.c_str() + quota.size() ? coresOfQuota(q, period) : 0;
}

namespace {

std::string firstLine(const char* path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  return line;
}

// The cores the cgroup's CPU quota gives, 0 when it sets none.
int32_t quotaCores() {
  if (const int32_t v2 = coresOfCpuMax(firstLine("/sys/fs/cgroup/cpu.max"))) return v2;
  const std::string quota = firstLine("/sys/fs/cgroup/cpu/cpu.cfs_quota_us");
  const std::string period = firstLine("/sys/fs/cgroup/cpu/cpu.cfs_period_us");
  if (quota.empty() || period.empty()) return 0;
  return coresOfQuota(std::strtoll(quota.c_str(), nullptr, 10), std::strtoll(period.c_str(), nullptr, 10));
}

int32_t affinityCores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) return CPU_COUNT(&set);
  return static_cast<int32_t>(std::thread::hardware_concurrency());
}

}  // namespace

int32_t usableCores() {
  int32_t cores = affinityCores();
  if (const int32_t quota = quotaCores(); quota > 0) cores = std::min(cores, quota);
  return std::max(cores, 1);
}

}  // namespace skarnel
