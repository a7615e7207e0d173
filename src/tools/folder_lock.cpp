/*
 * Takes a non-blocking exclusive flock on an open folder descriptor and keeps that descriptor
 * until destruction, since closing it lets the lock go. Only a lock held elsewhere raises an
 * error; other failures leave fd_ at -1.
 */
#include "tools/folder_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "engine/base/errors.h"

namespace skarnel::tools {

namespace {

std::string shownFolder(const std::string& folder) {
  std::error_code ec;
  const std::filesystem::path absolute = std::filesystem::absolute(folder.empty() ? "." : folder, ec);
  if (ec) return folder;
  std::string shown = absolute.lexically_normal().string();
  if (shown.size() > 1 && shown.back() == '/') shown.pop_back();
  return shown;
}

}  // namespace

FolderLock::FolderLock(const std::string& folder) {
  const std::string path = folder.empty() ? "." : folder;
  fd_ = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd_ < 0) return;
  if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) return;
  // Saved first because close may change errno. The descriptor is closed here because the
  // destructor does not run when a constructor throws.
  const int error = errno;
  ::close(fd_);
  fd_ = -1;
  if (error == EWOULDBLOCK)
    throw RunError(shownFolder(folder) +
                       ": another run is writing in this folder; wait for it to end or write to another folder\n",
                   1);
}

FolderLock::~FolderLock() {
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace skarnel::tools
