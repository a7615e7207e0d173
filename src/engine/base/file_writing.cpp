/*
 * Writes files either in place or through a temporary that is renamed over its target. A
 * StagedFile goes through its steps in a fixed order: the constructor creates the temporary, write
 * appends and keeps size and checksum current, close forces the bytes to disk, and putInPlace
 * renames. Leaving at an earlier point, by an exception too, makes the destructor remove the
 * temporary.
 */
#include "engine/base/file_writing.h"

#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <random>

#include "engine/base/errors.h"

namespace skarnel {

namespace fs = std::filesystem;

namespace {

constexpr int kNameTries = 64;  // fresh names tried before giving up on a crowded folder

[[noreturn]] void cannotWrite(const fs::path& target, int error) {
  throw RunError(target.string() + ": cannot be written: " + std::strerror(error) + "\n", 1);
}

std::string randomSuffix(std::random_device& seed) {
  static constexpr char kHex[] = "0123456789abcdef";
  const uint64_t bits = (static_cast<uint64_t>(seed()) << 32) ^ seed();
  std::string suffix(12, '0');
  for (size_t d = 0; d < suffix.size(); ++d) suffix[d] = kHex[(bits >> (4 * d)) & 15];
  return suffix;
}

// Creates a fresh file beside `target`; its descriptor, with its path in `made`.
int createBeside(const fs::path& target, fs::path& made) {
  std::random_device seed;
  const fs::path folder = target.parent_path();
  const std::string stem = target.filename().string();
  for (int attempt = 0; attempt < kNameTries; ++attempt) {
    std::string name(1, '.');
    name.append(stem).push_back('.');
    name.append(randomSuffix(seed));
    made = folder / name;
    const int fd = ::open(made.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    // Only a name already taken is worth another try. Any other error goes back at once, with
    // errno still set for the caller.
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

}  // namespace

FilePtr openInPlace(const std::string& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return nullptr;
  FilePtr file(::fdopen(fd, "w"));
  if (!file) {
    // close may overwrite errno, which the caller reads to learn why fdopen failed.
    const int error = errno;
    ::close(fd);
    errno = error;
  }
  return file;
}

StagedFile::StagedFile(fs::path target) : target_(std::move(target)) {
  errno = 0;
  fd_ = createBeside(target_, temporary_);
  if (fd_ < 0) cannotWrite(target_, errno);
  FilePtr file(::fdopen(fd_, "w"));
  // A constructor that throws gets no destructor call, so the descriptor and the temporary must be
  // cleaned up here.
  if (!file) {
    const int error = errno;
    ::close(fd_);
    std::error_code ignored;
    fs::remove(temporary_, ignored);
    cannotWrite(target_, error);
  }
  out_.emplace(std::move(file), target_.string());
}

StagedFile::~StagedFile() {
  if (placed_) return;
  out_.reset();  // closes the file, unchecked: it is thrown away
  std::error_code ignored;
  fs::remove(temporary_, ignored);
}

void StagedFile::write(std::string_view text) {
  out_->write(text);
  size_ += text.size();
  crc_ = crcOf(text, crc_);
}

void StagedFile::close() {
  out_->flush();
  // The flush has to come first, as fsync sees only what has left the program's buffer. EINVAL is
  // let pass: it marks a file that does not support syncing.
  if (fd_ >= 0 && ::fsync(fd_) != 0 && errno != EINVAL) cannotWrite(target_, errno);
  fd_ = -1;
  out_->close();
}

void StagedFile::putInPlace() {
  std::error_code ec;
  fs::rename(temporary_, target_, ec);
  if (ec) {
    std::error_code ignored;
    fs::remove(temporary_, ignored);
    throw RunError(target_.string() + ": cannot be put in place: " + ec.message() + "\n", 1);
  }
  // From here on the destructor leaves the disk alone.
  placed_ = true;
}

void writeFileAtomically(const std::string& path, std::string_view text) {
  StagedFile file(path);
  file.write(text);
  file.close();
  file.putInPlace();
}

uint32_t crcOf(std::string_view text, uint32_t crc) {
  uLong value = crc;
  // zlib takes lengths as uInt: long texts go in parts.
  constexpr size_t kPart = 1u << 30;
  // A text of 2.5 GiB goes as parts of 1, 1 and 0.5 GiB, each continuing the last value. An empty
  // text returns crc unchanged.
  for (size_t at = 0; at < text.size(); at += kPart) {
    const size_t n = std::min(kPart, text.size() - at);
    value = ::crc32(value, reinterpret_cast<const Bytef*>(text.data() + at), static_cast<uInt>(n));
  }
  return static_cast<uint32_t>(value);
}

}  // namespace skarnel
