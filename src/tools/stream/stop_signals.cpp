#include "tools/stream/stop_signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>

#include "engine/base/errors.h"

namespace skarnel::tools {

namespace {

volatile std::sig_atomic_t stopFlag = 0;
int wakeRead = -1;
int wakeWrite = -1;
struct sigaction previousInt {};
struct sigaction previousTerm {};

extern "C" void onStopSignal(int) {
  const int saved = errno;
  stopFlag = 1;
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
  stopFlag = 0;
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

bool StopSignals::requested() const { return stopFlag != 0; }

int StopSignals::fd() const { return wakeRead; }

}  // namespace skarnel::tools
