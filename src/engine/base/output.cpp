/*
 * Turns printf-style arguments into text and sends it through stdio. File write, flush and close
 * errors all end in fail(), which marks the file as failed before throwing; close() reads that
 * mark so one failure is not reported twice.
 */
#include "engine/base/output.h"

#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <utility>

#include "engine/base/errors.h"
#include "engine/base/file_writing.h"

namespace skarnel {

namespace {

constexpr size_t kInitialFormatRoom = 256;  // most lines fit at the first try

}  // namespace

std::string_view formatInto(std::string& buffer, const char* fmt, std::va_list args) {
  if (buffer.size() < kInitialFormatRoom) buffer.resize(kInitialFormatRoom);
  std::va_list again;
  // The first vsnprintf uses up `args`, so a second pass needs its own copy.
  va_copy(again, args);
  int length = std::vsnprintf(buffer.data(), buffer.size(), fmt, args);
  // The returned length leaves out the terminating NUL: 256 characters in a 256-byte buffer were
  // cut, so it grows to 257 and formats again.
  if (length >= 0 && static_cast<size_t>(length) >= buffer.size()) {
    buffer.resize(static_cast<size_t>(length) + 1);
    length = std::vsnprintf(buffer.data(), buffer.size(), fmt, again);
  }
  va_end(again);
  return {buffer.data(), length < 0 ? 0 : static_cast<size_t>(length)};
}

void Output::print(const char* fmt, ...) {
  std::va_list args;
  va_start(args, fmt);
  const std::string_view text = formatInto(scratch_, fmt, args);
  va_end(args);
  write(text);
}

FileOutput::FileOutput(std::FILE* borrowed, std::string name) : file_(borrowed), name_(std::move(name)) {}

FileOutput::FileOutput(const std::string& path, const std::string& cannotCreate)
    : owned_(openInPlace(path)), file_(owned_.get()), name_(path) {
  if (file_ != nullptr) return;
  if (!cannotCreate.empty()) throw RunError(cannotCreate, 1);
  throw RunError(path + ": cannot be created: " + std::strerror(errno) + "\n", 1);
}

FileOutput::FileOutput(FilePtr owned, std::string name)
    : owned_(std::move(owned)), file_(owned_.get()), name_(std::move(name)) {}

FileOutput FileOutput::standardOutput() { return FileOutput(stdout, "standard output"); }

void FileOutput::fail(int error) {
  failed_ = true;
  if (error == 0) error = EIO;  // a stream error that left no reason
  throw RunError(name_ + ": write failed: " + std::strerror(error) + "\n", 1, Channel::standardError);
}

void FileOutput::write(std::string_view text) {
  if (text.empty()) return;  // an empty view may hold no pointer at all, which fwrite must not get
  errno = 0;
  if (std::fwrite(text.data(), 1, text.size(), file_) != text.size()) fail(errno);
}

void FileOutput::flush() {
  errno = 0;
  if (std::fflush(file_) != 0) fail(errno);
}

void FileOutput::close() {
  if (file_ == nullptr) return;
  // Cleared before anything can throw, so a repeated close() returns at once and the destructor
  // has nothing left to close.
  std::FILE* file = std::exchange(file_, nullptr);
  static_cast<void>(owned_.release());  // `file` itself: closed here, checked
  errno = 0;
  const bool flushed = std::fflush(file) == 0;
  // Saved now because fclose, which runs even after a failed flush to free the stream, may
  // overwrite errno.
  const int flushError = errno;
  const bool closed = std::fclose(file) == 0;
  if (failed_) return;
  if (!flushed) fail(flushError);
  if (!closed) fail(errno);
}

void BufferOutput::moveTo(Output& to) {
  // If this throws, the text stays held, as clearing comes after.
  to.write(text_);
  text_.clear();
}

}  // namespace skarnel
