// One run at a time in an output folder: two runs writing the same debug.txt,
// time.txt and record would mix each other's files.
#pragma once

#include <string>

namespace skarnel::tools {

// An exclusive lock on a folder, held while the object lives and let go when
// it goes (or when the process ends, however it ends). The lock is taken on
// the folder itself (flock), so nothing is created in it.
class FolderLock {
 public:
  // Locks `folder` ("" = the working directory), which must exist. Throws
  // RunError (status 1) when another process holds the lock: "<folder>:
  // another run is writing in this folder; wait for it to end or write to
  // another folder\n", the folder shown as an absolute path. A folder that
  // cannot be opened for reading, or that takes no lock, is used unlocked.
  explicit FolderLock(const std::string& folder);
  ~FolderLock();
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

 private:
  int fd_ = -1;  // the open folder; -1 when unlocked
};

}  // namespace skarnel::tools
