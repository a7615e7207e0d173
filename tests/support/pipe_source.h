// A pipe fed with a text by a thread of its own, in small pieces, so that a
// reader of its other end sees what an unseekable live source gives: short
// reads that split tokens and lines.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <thread>

namespace skarnel::testing {

class PipeSource {
 public:
  // Starts writing `text` in pieces of at most `piece` bytes; the writing end
  // closes after the last one. What the reader left is drained at the end.
  explicit PipeSource(std::string text, size_t piece = 7) : text_(std::move(text)) {
    int ends[2];
    if (::pipe(ends) != 0) throw std::runtime_error("cannot create a pipe");
    read_ = ::fdopen(ends[0], "r");
    writer_ = std::thread([this, fd = ends[1], piece] { feed(fd, piece); });
  }
  ~PipeSource() {
    char sink[4096];
    while (::read(::fileno(read_), sink, sizeof sink) > 0) {
    }
    std::fclose(read_);
    writer_.join();
  }
  PipeSource(const PipeSource&) = delete;
  PipeSource& operator=(const PipeSource&) = delete;

  std::FILE* stream() const { return read_; }

 private:
  void feed(int fd, size_t piece) {
    for (size_t at = 0; at < text_.size();) {
      const ssize_t put = ::write(fd, text_.data() + at, std::min(piece, text_.size() - at));
      if (put <= 0) break;
      at += static_cast<size_t>(put);
    }
    ::close(fd);
  }

  std::string text_;
  std::FILE* read_ = nullptr;
  std::thread writer_;
};

}  // namespace skarnel::testing
