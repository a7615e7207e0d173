#include "tools/stream/stop_signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>

#include "engine/base/errors.h"

namespace skarnel::tools {

namespace {

// Lock-free, so the handler may set it; read on any thread (the stream
// parses on one of its own).
std::atomic<int> stopFlag{0};
static_assert(std::atomic<int>::is_always_lock_free);
int wakeRead = -1;
int wakeWrite = -1;
struct sigaction previousInt {};
struct sigaction previousTerm {};

extern "C" void onStopSignal(int) {
  const int saved = errno;
  stopFlag.store(1, std::memory_order_relaxed);
  const char byte = 1;
  [[maybe_unused]] const ssize_t put = ::write(wakeWrite, &byte, 1);  // a full pipe is already awake
  errno = saved;
}

}  // namespace

StopSignals::StopSignals() {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0)
    throw RunError(std::string("cannot make the stop pipe: ") + std::strerror(errno) + "\n", 1);
  wakeRead = ends[0];
  wakeWrite = ends[1];
  stopFlag.store(0, std::memory_order_relaxed);
  struct sigaction action {};
  action.sa_handler = onStopSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: a blocked read returns
  ::sigaction(SIGINT, &action, &previousInt);
  ::sigaction(SIGTERM, &action, &previousTerm);
}

StopSignals::~StopSignals() {
  ::sigaction(SIGINT, &previousInt, nullptr);
  ::sigaction(SIGTERM, &previousTerm, nullptr);
  ::close(wakeRead);
  ::close(wakeWrite);
  wakeRead = wakeWrite = -1;
}

bool StopSignals::requested() const { return stopFlag.load(std::memory_order_relaxed) != 0; }

int StopSignals::fd() const { return wakeRead; }

}  // namespace skarnel::tools
