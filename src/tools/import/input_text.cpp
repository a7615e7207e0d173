/*
 * Feeds a file through one sliding buffer, text_, and hands out its lines as views. refill() drops
 * the text already returned, appends a chunk, either raw or inflated from packed_, and checks it;
 * next() and head() call it when the buffer runs short. The constructor settles gzip or text and
 * loads the first chunk, so both start from prepared text. Since a refill moves the buffer, a
 * returned view holds only until the next call that may refill.
 */
#include "tools/import/input_text.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <utility>

#include "engine/base/errors.h"
#include "tools/line_fault.h"

namespace skarnel::tools {

namespace {

constexpr size_t kChunkBytes = size_t{1} << 17;  // bytes read or inflated at a time
constexpr std::string_view kGzipMagic = "\x1f\x8b";
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

[[noreturn]] void fileFault(const std::string& path, const std::string& what) {
  throw RunError(path + ": " + what + "\n", 1);
}

FilePtr openInput(const std::string& path) {
  std::error_code ec;
  // Asked first because on some systems fopen opens a folder for reading and only the read fails.
  if (std::filesystem::is_directory(path, ec)) fileFault(path, "is a folder, not a data file");
  // Cleared so that a failure that sets no errno is told from an old value, and is then reported
  // as out of memory.
  errno = 0;
  FilePtr in(std::fopen(path.c_str(), "rb"));
  if (!in) fileFault(path, std::string("cannot be opened: ") + std::strerror(errno != 0 ? errno : ENOMEM));
  return in;
}

}  // namespace

InputLines::InputLines(const std::string& path) : InputLines(openInput(path), path) {}

InputLines::InputLines(FilePtr in, std::string name) : path_(std::move(name)), in_(std::move(in)) {
  // The first two bytes tell gzip data from text.
  packed_.resize(kGzipMagic.size());
  // A file shorter than two bytes leaves fewer here, cannot match the magic and is taken as text.
  packed_.resize(readRaw(packed_.data(), packed_.size()));
  if (packed_ == kGzipMagic) {
    inflating_ = true;
    // 15 is zlib's largest window, and adding 16 makes it accept gzip headers only. `open` is set
    // after success, so the destructor ends only a stream that was started.
    if (inflateInit2(&zip_, 15 + 16) != Z_OK) throw std::bad_alloc();
    inflater_.open = true;
  } else {
    text_ = std::exchange(packed_, std::string());  // the text's first bytes
  }
  refill();  // the first chunk: its byte order mark goes before any line is taken
}

size_t InputLines::readRaw(char* into, size_t room) {
  if (rawEnd_) return 0;
  const size_t got = std::fread(into, 1, room, in_.get());
  if (std::ferror(in_.get())) fileFault(path_, std::string("cannot be read: ") + std::strerror(errno));
  // fread comes up short only at the end or on an error, and the error was ruled out above.
  if (got < room) rawEnd_ = true;
  return got;
}

bool InputLines::nextMember() {
  // The two magic bytes may be split between reads: with one byte left over, one more is fetched
  // before judging. A lone byte at the end of the file is a fault, not an end.
  while (packed_.size() < kGzipMagic.size() && !rawEnd_) {
    char more[2];
    packed_.append(more, readRaw(more, kGzipMagic.size() - packed_.size()));
  }
  if (packed_.empty()) return false;
  if (!packed_.starts_with(kGzipMagic))
    lineFault(path_, lineEnds_ + 1,
              "bytes after the end of the compressed data that are not gzip data (a damaged or appended file)");
  inflateReset(&zip_);
  memberEnd_ = false;
  return true;
}

size_t InputLines::inflateInto(char* into, size_t room) {
  zip_.next_out = reinterpret_cast<Bytef*>(into);
  zip_.avail_out = static_cast<uInt>(room);
  // Loops until at least one byte comes out, because callers take 0 as the end of the text; an
  // empty member or a bare header yields none by itself.
  while (zip_.avail_out == room) {
    if (memberEnd_ && !nextMember()) return 0;
    if (packed_.empty()) {
      packed_.resize(kChunkBytes);
      packed_.resize(readRaw(packed_.data(), packed_.size()));
      if (packed_.empty()) lineFault(path_, lineEnds_ + 1, "the compressed data ends too early (a cut-short .gz file)");
    }
    zip_.next_in = reinterpret_cast<Bytef*>(packed_.data());
    zip_.avail_in = static_cast<uInt>(packed_.size());
    const int code = ::inflate(&zip_, Z_NO_FLUSH);
    // Keeps what zlib did not consume: with 30 of 100 bytes left, the first 70 go. After a
    // member's end the rest is where nextMember() looks.
    packed_.erase(0, packed_.size() - zip_.avail_in);
    if (code == Z_STREAM_END) {
      memberEnd_ = true;
    } else if (code == Z_MEM_ERROR) {
      // Z_BUF_ERROR only means no progress was possible, so the loop goes on with more input.
      throw std::bad_alloc();
    } else if (code != Z_OK && code != Z_BUF_ERROR) {
      lineFault(path_, lineEnds_ + 1,
                std::string("the compressed data is damaged: ") + (zip_.msg != nullptr ? zip_.msg : "bad data"));
    }
  }
  return room - zip_.avail_out;
}

void InputLines::checkChunk(size_t from) {
  const std::string_view chunk = std::string_view(text_).substr(from);
  const size_t nul = chunk.find('\0');
  const auto ends = [](std::string_view part) { return std::count(part.begin(), part.end(), '\n'); };
  if (nul != std::string_view::npos)
    lineFault(path_, lineEnds_ + ends(chunk.substr(0, nul)) + 1,
              "holds a NUL byte: not a text file (give a data set as text, or gzip-compressed text)");
  lineEnds_ += ends(chunk);
}

bool InputLines::refill() {
  if (textEnd_) return false;
  if (at_ > 0) {  // what was returned goes
    text_.erase(0, at_);
    scanned_ -= at_;
    checked_ -= at_;
    at_ = 0;
  }
  const size_t from = text_.size();
  text_.resize(from + kChunkBytes);
  const size_t got =
      inflating_ ? inflateInto(text_.data() + from, kChunkBytes) : readRaw(text_.data() + from, kChunkBytes);
  text_.resize(from + got);
  if (got == 0) textEnd_ = true;
  // Comes before checkChunk, while all offsets are still 0, so none needs shifting.
  if (!pastStart_ && text_.starts_with(kByteOrderMark)) text_.erase(0, kByteOrderMark.size());
  pastStart_ = true;
  checkChunk(checked_);
  checked_ = text_.size();
  return got > 0;
}

std::string_view InputLines::head(size_t bytes) {
  while (text_.size() < bytes && refill()) {
  }
  const std::string_view text = text_;
  const size_t lastEnd = text.rfind('\n');
  // With more text to come, "a\nb\nc" is cut to "a\nb\n", so that the guess sees no half line.
  return textEnd_ || lastEnd == std::string_view::npos ? text : text.substr(0, lastEnd + 1);
}

bool InputLines::next(std::string_view& line) {
  const auto tooLong = [this](size_t length) {
    if (length > kMaxLineBytes)
      lineFault(path_, number_ + 1,
                "is longer than " + std::to_string(kMaxLineBytes >> 20) +
                    " MiB: no transaction is that long (is this a data set of lines?)");
  };
  for (;;) {
    // Starting at scanned_ avoids searching a long line again from its start after every chunk.
    const size_t end = text_.find('\n', scanned_);
    if (end != std::string::npos) {
      tooLong(end - at_);
      line = std::string_view(text_).substr(at_, end - at_);
      at_ = scanned_ = end + 1;
      break;
    }
    scanned_ = text_.size();
    // Checked on the unfinished line too; otherwise a file without line ends would be gathered in
    // memory whole.
    tooLong(text_.size() - at_);
    if (!refill()) {
      // Text ending in a line end gives no further empty line, but a last line without one is
      // still returned.
      if (at_ == text_.size()) return false;
      line = std::string_view(text_).substr(at_);
      at_ = scanned_ = text_.size();
      break;
    }
  }
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  ++number_;
  return true;
}

}  // namespace skarnel::tools
