// The one output layer: every byte the program writes (standard output, the
// log, the time file, the miner's output file) goes through an Output, and
// every write, flush and close is checked. A failed write ends the run with
// "<name>: write failed: <reason>\n", status 1, printed on standard error.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

namespace skarnel {

struct FileCloser {
  void operator()(std::FILE* f) const {
    if (f != nullptr) std::fclose(f);
  }
};
// An open stream closed unchecked when it goes: for files that are only read.
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// A destination of text. An object is used by one thread at a time.
class Output {
 public:
  Output() = default;
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;
  virtual ~Output() = default;

  // Appends `text`. Throws RunError (status 1, on standard error) when the
  // bytes cannot be written.
  virtual void write(std::string_view text) = 0;
  // Hands what is buffered to the destination; same failure as write.
  virtual void flush() = 0;
  // The name messages use for the destination.
  virtual const std::string& name() const = 0;

  // printf-style: formats with vsnprintf ("%d", "%f", "%.4f", "%.6f" as in
  // printf) and writes the text.
  [[gnu::format(printf, 2, 3)]] void print(const char* fmt, ...);

 private:
  std::string scratch_;  // reused by print
};

// A named file or standard output, written through a stdio stream. Files are
// opened through file_writing.h.
class FileOutput final : public Output {
 public:
  // Creates or empties `path`. When it cannot, throws RunError(cannotCreate,
  // 1); an empty `cannotCreate` gives "<path>: cannot be created: <reason>\n".
  explicit FileOutput(const std::string& path, const std::string& cannotCreate = "");
  // Writes to `owned`, an open stream, named `name` in messages.
  FileOutput(FilePtr owned, std::string name);
  // Standard output, named "standard output". Borrowed: close() flushes and
  // closes it, the destructor leaves it open.
  static FileOutput standardOutput();

  // An owned file that was not closed is closed unchecked: the path of a run
  // that already failed. Call close() on success.
  ~FileOutput() override = default;

  void write(std::string_view text) override;
  void flush() override;
  const std::string& name() const override { return name_; }

  // Flushes and closes, checked. After a write that already failed (and was
  // reported) it closes without a second failure. Nothing may be written after.
  void close();

 private:
  // Writes to `borrowed`, which is never closed unless close() is called.
  FileOutput(std::FILE* borrowed, std::string name);
  [[noreturn]] void fail(int error);

  FilePtr owned_;              // the file opened here, if any
  std::FILE* file_ = nullptr;  // what is written: owned_ or a borrowed stream; null once closed
  std::string name_;
  bool failed_ = false;
};

// Collects the bytes in memory, e.g. the lines of a batch that is worked on
// elsewhere, to be copied to the real outputs later, in order. Never fails.
class BufferOutput final : public Output {
 public:
  explicit BufferOutput(std::string name = "buffer") : name_(std::move(name)) {}

  void write(std::string_view text) override { text_.append(text); }
  void flush() override {}
  const std::string& name() const override { return name_; }

  const std::string& text() const { return text_; }
  // Writes everything collected to `to` and forgets it.
  void moveTo(Output& to);

 private:
  std::string name_;
  std::string text_;
};

// Takes every byte and keeps none: the lines of a run nobody reads.
class DiscardOutput final : public Output {
 public:
  void write(std::string_view) override {}
  void flush() override {}
  const std::string& name() const override { return name_; }

 private:
  std::string name_ = "nowhere";
};

// Formats `fmt` with `args` into `buffer` (grown as needed) and returns the
// text; the view lives until the buffer is used again.
std::string_view formatInto(std::string& buffer, const char* fmt, std::va_list args);

}  // namespace skarnel
