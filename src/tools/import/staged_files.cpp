/*
 * Collects output files under temporary names and puts them in place only when commit is called.
 * Each stage call adds a file to a shared list, fills it, closes it and runs the step hook. The
 * order of those calls matters, because commit walks the list backwards.
 */
#include "tools/import/staged_files.h"

#include <algorithm>

#include "engine/base/errors.h"

namespace skarnel::tools {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void folderFault(const fs::path& path, const std::string& what) {
  throw RunError(path.string() + ": " + what + "\n", 1);
}

}  // namespace

void StagedFiles::stage(const std::string& name, const std::function<void(StagedFile&)>& fill) {
  StagedFile& file = staged_.emplace_back(folder_ / name);
  fill(file);
  file.close();
  step();
}

void StagedFiles::stage(const std::string& name, std::string_view text) {
  stage(name, [text](StagedFile& file) { file.write(text); });
}

CheckedFile StagedFiles::checkOf(const std::string& name) const {
  const auto found =
      std::find_if(staged_.begin(), staged_.end(), [&](const StagedFile& f) { return f.target().filename() == name; });
  return {name, found->size(), found->crc()};
}

std::vector<fs::path> StagedFiles::commit() {
  // A folder in a file's place would stop the renames half-way: found first.
  for (const StagedFile& file : staged_) {
    // A missing target is the normal case and passes, so the error code is not looked at. A link
    // to a folder is not followed and passes too.
    std::error_code ec;
    if (fs::is_directory(fs::symlink_status(file.target(), ec)))
      folderFault(file.target(), "cannot be put in place: a folder of that name is in the way");
  }
  for (auto file = staged_.rbegin(); file != staged_.rend(); ++file) {
    try {
      file->putInPlace();
    } catch (const RunError& e) {
      // If the very first rename fails nothing has been replaced yet, so the error goes on without
      // the warning about a mixed folder.
      if (file == staged_.rbegin()) throw;
      std::string message = e.message();
      // Drops the line end so that the warning continues on the same line.
      message.pop_back();
      throw RunError(message + "; the folder holds part of the new import, which a run refuses: import again\n", 1);
    }
    step();
  }
  std::vector<fs::path> written;
  for (const StagedFile& file : staged_) written.push_back(file.target());
  return written;
}

void makeFolder(const fs::path& folder) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) folderFault(folder, "cannot create the output folder: " + ec.message() + " (give another with -o DIR)");
  if (!fs::is_directory(folder, ec)) folderFault(folder, "is not a folder (give another with -o DIR)");
}

}  // namespace skarnel::tools
