/*
 * Writes a file by filling "<path>.partial" and renaming it over the target. Both lie in the same
 * folder, so the rename replaces the target in one step and readers see the old text or the new.
 * Every failed step goes through cannotWrite, which removes the partial file and throws.
 */
#include "tools/whole_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>

#include "engine/errors.h"

namespace skarnel {

namespace {

struct Closer {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

// `error` is passed in because removing the partial file may change errno.
[[noreturn]] void cannotWrite(const std::filesystem::path& path, int error, const std::filesystem::path& partial) {
  std::error_code ignored;
  std::filesystem::remove(partial, ignored);
  throw RunError(path.string() + ": cannot be written: " + std::strerror(error) + "\n", 1);
}

}  // namespace

void writeFileAtomically(const std::filesystem::path& path, const std::string& text) {
  std::filesystem::path partial = path;
  partial += ".partial";
  std::unique_ptr<std::FILE, Closer> file(std::fopen(partial.c_str(), "wb"));
  if (!file) cannotWrite(path, errno, partial);
  const bool written = std::fwrite(text.data(), 1, text.size(), file.get()) == text.size();
  // Saved at once, since fclose may overwrite errno.
  const int writeError = errno;
  // release() keeps Closer from closing the file twice. Buffered text is flushed here, so a full
  // disk may show only now.
  if (std::fclose(file.release()) != 0 || !written) cannotWrite(path, written ? errno : writeError, partial);
  if (std::rename(partial.c_str(), path.c_str()) != 0) cannotWrite(path, errno, partial);
}

std::optional<std::string> readWholeFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace skarnel
