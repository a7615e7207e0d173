/*
 * Reads a file in binary mode through its stream buffer, so the bytes arrive without newline
 * translation.
 */
#include "tools/atomic_file.h"

#include <fstream>
#include <sstream>

namespace skarnel::tools {

std::optional<std::string> readWholeFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace skarnel::tools
