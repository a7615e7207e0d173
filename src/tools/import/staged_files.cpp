#include "tools/import/staged_files.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "engine/base/errors.h"

namespace skarnel::tools {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void writeFault(const fs::path& path, const std::string& what) {
  throw RunError(path.string() + ": " + what + "\n", 1);
}

struct FileClose {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

// Writes `text` to `path`, created or emptied; false when any step fails.
bool writeAll(const fs::path& path, const std::string& text) {
  std::unique_ptr<std::FILE, FileClose> out(std::fopen(path.c_str(), "wb"));
  if (!out) return false;
  const bool written = std::fwrite(text.data(), 1, text.size(), out.get()) == text.size();
  return std::fclose(out.release()) == 0 && written;
}

}  // namespace

StagedFiles::~StagedFiles() {
  std::error_code ignored;
  for (const Staged& file : staged_) fs::remove(file.temporary, ignored);
}

void StagedFiles::stage(const std::string& name, const std::string& text) {
  const fs::path final = folder_ / name;
  const fs::path temporary = folder_ / ("." + name + ".import-" + std::to_string(::getpid()));
  staged_.push_back({temporary, final});
  errno = 0;
  if (!writeAll(temporary, text))
    writeFault(final, std::string("cannot be written: ") + std::strerror(errno != 0 ? errno : EIO));
}

std::vector<fs::path> StagedFiles::commit() {
  std::vector<fs::path> written;
  while (!staged_.empty()) {
    const Staged file = staged_.front();
    std::error_code ec;
    fs::rename(file.temporary, file.final, ec);
    if (ec) writeFault(file.final, "cannot be put in place: " + ec.message());
    staged_.erase(staged_.begin());
    written.push_back(file.final);
  }
  return written;
}

void makeFolder(const fs::path& folder) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) writeFault(folder, "cannot create the output folder: " + ec.message() + " (give another with -o DIR)");
  if (!fs::is_directory(folder, ec)) writeFault(folder, "is not a folder (give another with -o DIR)");
}

}  // namespace skarnel::tools
