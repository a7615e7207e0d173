#include "tools/import/input_text.h"

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string_view>

#include "engine/base/errors.h"
#include "tools/line_fault.h"

namespace skarnel::tools {

namespace {

// Bytes asked of zlib per read, and the size of its input buffer.
constexpr unsigned kChunkBytes = 1u << 17;

struct GzClose {
  void operator()(gzFile_s* file) const { gzclose(file); }
};
using GzFile = std::unique_ptr<gzFile_s, GzClose>;

[[noreturn]] void fileFault(const std::string& path, const std::string& what) {
  throw RunError(path + ": " + what + "\n", 1);
}

// Number of the line that `text` ends on (1 for an empty text).
int64_t lineReached(const std::string& text) { return std::count(text.begin(), text.end(), '\n') + 1; }

GzFile openInput(const std::string& path) {
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) fileFault(path, "is a folder, not a data file");
  errno = 0;
  GzFile in(gzopen(path.c_str(), "rb"));
  if (!in) fileFault(path, std::string("cannot be opened: ") + std::strerror(errno != 0 ? errno : ENOMEM));
  gzbuffer(in.get(), kChunkBytes);
  return in;
}

// The fault zlib holds for `in`, if any, as a line naming file and line.
void checkStream(gzFile_s* in, const std::string& path, const std::string& text) {
  int code = Z_OK;
  const char* what = gzerror(in, &code);
  if (code == Z_OK) return;
  if (code == Z_ERRNO) fileFault(path, std::string("cannot be read: ") + std::strerror(errno));
  if (code == Z_BUF_ERROR)
    lineFault(path, lineReached(text), "the compressed data ends too early (a cut-short .gz file)");
  lineFault(path, lineReached(text), std::string("the compressed data is damaged: ") + what);
}

void rejectNulBytes(const std::string& path, const std::string& text) {
  const size_t nul = text.find('\0');
  if (nul == std::string::npos) return;
  const int64_t line = std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(nul), '\n') + 1;
  lineFault(path, line, "holds a NUL byte: not a text file (give a data set as text, or gzip-compressed text)");
}

// Spreadsheet programs often start a CSV export with a UTF-8 byte order mark;
// it is no part of the first item.
void dropByteOrderMark(std::string& text) {
  constexpr std::string_view kMark = "\xEF\xBB\xBF";
  if (text.starts_with(kMark)) text.erase(0, kMark.size());
}

}  // namespace

InputText readInputText(const std::string& path) {
  const GzFile in = openInput(path);
  InputText input;
  std::string chunk(kChunkBytes, '\0');
  for (;;) {
    const int got = gzread(in.get(), chunk.data(), kChunkBytes);
    if (got < 0) checkStream(in.get(), path, input.text);
    if (got <= 0) break;
    input.text.append(chunk, 0, static_cast<size_t>(got));
  }
  checkStream(in.get(), path, input.text);
  input.compressed = gzdirect(in.get()) == 0;
  rejectNulBytes(path, input.text);
  dropByteOrderMark(input.text);
  return input;
}

}  // namespace skarnel::tools
