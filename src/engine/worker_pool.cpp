/*
 * Workers sleep on one condition variable, take the oldest task from a mutex-guarded queue and run
 * it, until the destructor asks them to stop.
 */
#include "engine/worker_pool.h"

#include <algorithm>

namespace skarnel {

WorkerPool::WorkerPool(int32_t threads) {
  const int32_t n = std::max(threads, 1);
  workers_.reserve(static_cast<size_t>(n));
  for (int32_t t = 0; t < n; ++t) workers_.emplace_back([this](std::stop_token stop) { work(stop); });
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

void WorkerPool::work(std::stop_token stop) {
  for (;;) {
    std::function<void()> task;
    {
      std::unique_lock lock(mutex_);
      ready_.wait(lock, stop, [this] { return !tasks_.empty(); });
      // A stop also ends the wait, perhaps with an empty queue, where front() would be undefined.
      if (stop.stop_requested()) return;
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    // Runs unlocked, so other workers can dequeue meanwhile and a task may itself call submit.
    task();
  }
}

int32_t threadsFor(int32_t requested) {
  if (requested > 0) return requested;
  // hardware_concurrency() may return 0, which becomes 1.
  return static_cast<int32_t>(std::max(std::thread::hardware_concurrency(), 1u));
}

}  // namespace skarnel
