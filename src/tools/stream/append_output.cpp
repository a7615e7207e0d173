/*
 * Passes text straight to a file descriptor, looping until all of it is taken or an error is
 * thrown; the constructor used decides whether the destructor closes the descriptor.
 */
#include "tools/stream/append_output.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "engine/base/errors.h"

namespace skarnel::tools {

AppendOutput::AppendOutput(const std::string& path) : name_(path) {
  fd_ = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
  if (fd_ < 0)
    throw RunError(path + ": cannot be opened for appending: " + std::strerror(errno) + "\n", 1,
                   Channel::standardError);
}

AppendOutput::AppendOutput() : name_("standard output"), fd_(STDOUT_FILENO), owned_(false) {}

AppendOutput::~AppendOutput() {
  if (owned_ && fd_ >= 0) ::close(fd_);
}

void AppendOutput::write(std::string_view text) {
  while (!text.empty()) {
    const ssize_t put = ::write(fd_, text.data(), text.size());
    if (put < 0 && errno == EINTR) continue;
    // A return of 0 sets no errno, so it is reported as a full device.
    if (put <= 0)
      throw RunError(name_ + ": write failed: " + std::strerror(put < 0 ? errno : ENOSPC) + "\n", 1,
                     Channel::standardError);
    // After 60 of 100 bytes, the next turn writes the other 40.
    text.remove_prefix(static_cast<size_t>(put));
  }
}

}  // namespace skarnel::tools
