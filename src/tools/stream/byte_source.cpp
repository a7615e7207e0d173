#include "tools/stream/byte_source.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "engine/base/errors.h"

namespace skarnel::tools {

namespace {

[[noreturn]] void cannot(const std::string& name, const char* what) {
  throw RunError(name + ": cannot be " + what + ": " + std::strerror(errno) + "\n", 1);
}

// Opens `path` for reading; a stop while a named pipe waits for its writer
// gives -1.
int openSource(const std::string& path, const StopSignals& stop) {
  for (;;) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) return fd;
    if (errno != EINTR) cannot(path, "opened");
    if (stop.requested()) return -1;
  }
}

}  // namespace

ByteSource::ByteSource(const std::string& path, bool follow, const StopSignals& stop)
    : name_(path == kStandardInputName ? "standard input" : path), follow_(follow), stop_(stop) {
  if (path == kStandardInputName) {
    fd_ = STDIN_FILENO;
  } else {
    fd_ = openSource(path, stop);
    owned_ = fd_ >= 0;
  }
}

ByteSource::~ByteSource() {
  if (owned_) ::close(fd_);
}

// Waits until the source or the stop descriptor is readable; false on a stop.
bool ByteSource::waitReady() {
  pollfd both[2] = {{fd_, POLLIN, 0}, {stop_.fd(), POLLIN, 0}};
  if (::poll(both, 2, 0) == 0 && idle_) idle_();
  while (!stop_.requested()) {
    const int ready = ::poll(both, 2, -1);
    if (ready > 0) return !stop_.requested();
    if (ready < 0 && errno != EINTR) cannot(name_, "read");
  }
  return false;
}

// The pause of a followed source at its end; false on a stop.
bool ByteSource::pause() {
  if (idle_) idle_();
  pollfd wake = {stop_.fd(), POLLIN, 0};
  ::poll(&wake, 1, static_cast<int>(kFollowPause.count()));
  return !stop_.requested();
}

size_t ByteSource::read(char* to, size_t size) {
  if (fd_ < 0) return 0;  // stopped while opening
  while (!stop_.requested()) {
    if (!waitReady()) return 0;
    const ssize_t got = ::read(fd_, to, size);
    if (got > 0) return static_cast<size_t>(got);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) cannot(name_, "read");
    if (!follow_ || !pause()) return 0;
  }
  return 0;
}

}  // namespace skarnel::tools
