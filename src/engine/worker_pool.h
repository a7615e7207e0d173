// A fixed set of worker threads taking tasks in the order they are given.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <stop_token>
#include <thread>
#include <vector>

namespace skarnel {

class WorkerPool {
 public:
  // Starts `threads` workers (at least one).
  explicit WorkerPool(int32_t threads);
  // Tasks not yet started are dropped; the running ones finish first.
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // Queues `task` for the next free worker. A task must not throw.
  void submit(std::function<void()> task);

 private:
  void work(std::stop_token stop);

  std::mutex mutex_;
  std::condition_variable_any ready_;
  std::deque<std::function<void()>> tasks_;
  std::vector<std::jthread> workers_;
};

// Number of threads meant by `requested`: itself when positive, otherwise
// one per core the system reports (at least one).
int32_t threadsFor(int32_t requested);

}  // namespace skarnel
