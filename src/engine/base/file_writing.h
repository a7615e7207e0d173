// The one way files are written: in place (a file created or emptied where it
// stands, as the run's logs are), or staged (written whole under a temporary
// name beside the target, then renamed over it, so that a reader sees the old
// file or the new one, never a part). Every writer of the program opens its
// files here and writes them through a FileOutput.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "engine/base/output.h"

namespace skarnel {

// Opens `path` for writing, created (mode 0666 less the umask) or emptied, as
// fopen "w" does: a link the user made is followed. Null on failure, with
// errno set.
FilePtr openInPlace(const std::string& path);

// A new file beside `target`, written and then put in place.
//
// The temporary file is ".<target's name>.<12 random hex digits>" in the
// target's folder, created exclusively (O_CREAT | O_EXCL | O_NOFOLLOW): it is
// never a file or link that was there before, so a link planted in a shared
// folder is never followed and no other file is written through it. It is
// removed when the object goes before putInPlace.
class StagedFile {
 public:
  // Creates the temporary file. Throws RunError (status 1)
  // "<target>: cannot be written: <reason>\n" when it cannot be created.
  explicit StagedFile(std::filesystem::path target);
  ~StagedFile();
  StagedFile(const StagedFile&) = delete;
  StagedFile& operator=(const StagedFile&) = delete;

  // Appends `text`. A failure throws as FileOutput does, naming the target.
  void write(std::string_view text);

  // Flushes the bytes to the disk and closes the file, checked. After it,
  // nothing may be written.
  void close();

  // Renames the closed temporary file over the target (replacing what is
  // there). Throws RunError (status 1) "<target>: cannot be put in place:
  // <reason>\n" when the rename fails; the temporary is then removed.
  void putInPlace();

  const std::filesystem::path& target() const { return target_; }
  const std::filesystem::path& temporary() const { return temporary_; }
  // Bytes written so far, and their CRC-32 (zlib's), for a check of the file.
  uint64_t size() const { return size_; }
  uint32_t crc() const { return crc_; }

 private:
  std::filesystem::path target_;
  std::filesystem::path temporary_;
  int fd_ = -1;  // the open file's descriptor, for the sync; -1 once closed
  std::optional<FileOutput> out_;
  bool placed_ = false;
  uint64_t size_ = 0;
  uint32_t crc_ = 0;
};

// Replaces (or creates) `path` with exactly `text` through a StagedFile. On a
// failure the file at `path` is as it was and the temporary is gone.
void writeFileAtomically(const std::string& path, std::string_view text);

// The CRC-32 (zlib's) of `text` continued from `crc` (0 for a start).
uint32_t crcOf(std::string_view text, uint32_t crc = 0);

}  // namespace skarnel
