// The width and height a PNG file declares in its header chunk.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>

#include "support/e2e_util.h"

namespace skarnel::testing {

// {width, height} from the IHDR chunk when `path` starts with the PNG
// signature followed by that chunk; nullopt otherwise.
inline std::optional<std::pair<uint32_t, uint32_t>> pngSize(const std::filesystem::path& path) {
  static const std::string kSignature = "\x89PNG\r\n\x1a\n";
  const std::string bytes = e2e::readFile(path);
  if (bytes.size() < 24 || bytes.compare(0, 8, kSignature) != 0 || bytes.compare(12, 4, "IHDR") != 0)
    return std::nullopt;
  const auto big = [&](size_t at) {
    uint32_t value = 0;
    for (size_t i = 0; i < 4; ++i) value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
    return value;
  };
  return std::pair{big(16), big(20)};
}

}  // namespace skarnel::testing
