// A data set file read as a stream of lines, gzip-compressed or not, in
// memory bounded by the longest line: the file is never held whole.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "engine/base/output.h"
#include "tools/import/lines.h"

namespace skarnel::tools {

// The longest line a data set may have, in bytes (8 MiB): a transaction of
// about a million items. A longer one is a fault, not a reason to hold the
// file in memory.
inline constexpr size_t kMaxLineBytes = size_t{8} << 20;

// The lines of the file `path`, numbered from 1, as Lines gives them. gzip
// data (told by its first bytes, any file name) is decompressed as it is
// read, several members one after another as one text. A UTF-8 byte order
// mark at the start is dropped. Every fault throws RunError (status 1) with
// one line naming the file: it is a folder or cannot be opened or read; its
// compressed data is damaged, cut short, or followed by bytes that are not
// gzip (with the line reached); a NUL byte (with its line, found as it is
// read); a line longer than kMaxLineBytes (with its number).
class InputLines final : public LineSource {
 public:
  explicit InputLines(const std::string& path);
  // Reads the open stream `in` (owned), named `name` in messages.
  InputLines(FilePtr in, std::string name);
  ~InputLines() override = default;
  InputLines(const InputLines&) = delete;
  InputLines& operator=(const InputLines&) = delete;

  // The start of the text, before any line is taken: at least `bytes` of it
  // (or all, when shorter), cut after its last line end when there is more.
  // REQUIRES: next() not called yet.
  std::string_view head(size_t bytes);

  bool next(std::string_view& line) override;
  int64_t number() const override { return number_; }

  // True when the file is gzip data.
  bool compressed() const { return inflating_; }
  const std::string& file() const { return path_; }

 private:
  // The file's next bytes, at most `room`; 0 at its end.
  size_t readRaw(char* into, size_t room);
  // The next decompressed bytes, at most `room`; 0 at the end of the last member.
  size_t inflateInto(char* into, size_t room);
  // After a member's end: true when another member follows (and is started),
  // false at the end of the file; a fault for any other bytes.
  bool nextMember();
  // Appends up to one chunk of text to text_; false at the end of the file.
  bool refill();
  // Finds NUL bytes in text_ from `from` on and counts its line ends.
  void checkChunk(size_t from);

  std::string path_;
  FilePtr in_;
  // zlib's stream, ended when it goes (also when the constructor throws).
  struct Inflater {
    z_stream stream{};
    bool open = false;
    Inflater() = default;
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;
    ~Inflater() {
      if (open) inflateEnd(&stream);
    }
  };

  bool inflating_ = false;
  Inflater inflater_;
  z_stream& zip_ = inflater_.stream;
  std::string packed_;      // compressed bytes read and not yet inflated
  bool rawEnd_ = false;     // the file itself is used up
  bool memberEnd_ = false;  // the last member ended (no other started yet)
  std::string text_;        // decompressed text; [at_, end) not yet returned
  size_t at_ = 0;
  size_t scanned_ = 0;  // text_ up to here holds no line end after at_
  size_t checked_ = 0;  // text_ up to here was checked for NUL bytes and its line ends counted
  bool textEnd_ = false;
  bool pastStart_ = false;  // the first chunk is in (its byte order mark dropped)
  int64_t number_ = 0;
  int64_t lineEnds_ = 0;  // line ends in all text read, for the line a fault is on
};

}  // namespace skarnel::tools
