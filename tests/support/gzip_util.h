// Writing gzip-compressed files in tests, with zlib.
#pragma once

#include <zlib.h>

#include <filesystem>
#include <stdexcept>
#include <string>

namespace skarnel::testing {

// Creates or replaces `path` with `text`, gzip-compressed.
inline void writeGzip(const std::filesystem::path& path, const std::string& text) {
  gzFile out = gzopen(path.c_str(), "wb");
  if (out == nullptr) throw std::runtime_error("cannot write " + path.string());
  const bool written =
      text.empty() || gzwrite(out, text.data(), static_cast<unsigned>(text.size())) == static_cast<int>(text.size());
  if (gzclose(out) != Z_OK || !written) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace skarnel::testing
