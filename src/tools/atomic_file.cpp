#include "tools/atomic_file.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "engine/base/errors.h"
#include "engine/base/log.h"

namespace skarnel::tools {

namespace {

[[noreturn]] void cannotWrite(const std::string& path, int error) {
  throw RunError(path + ": cannot be written: " + std::strerror(error) + "\n", 1);
}

// Writes `text` to a new file `temporary`; the errno of the first failure, 0 on success.
int writeNew(const std::string& temporary, const std::string& text) {
  FilePtr file(std::fopen(temporary.c_str(), "wb"));
  if (!file) return errno;
  if (std::fwrite(text.data(), 1, text.size(), file.get()) != text.size() || std::fflush(file.get()) != 0)
    return errno != 0 ? errno : EIO;
  return std::fclose(file.release()) == 0 ? 0 : errno;
}

}  // namespace

void writeFileAtomically(const std::string& path, const std::string& text) {
  const std::string temporary = path + ".tmp" + std::to_string(::getpid());
  errno = 0;
  int error = writeNew(temporary, text);
  if (error == 0 && std::rename(temporary.c_str(), path.c_str()) != 0) error = errno;
  if (error == 0) return;
  std::remove(temporary.c_str());
  cannotWrite(path, error);
}

std::optional<std::string> readWholeFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace skarnel::tools
