// An import's output files, written whole under temporary names and then put
// in place one after another, the last written first (see import_check.h for
// why that order leaves no folder a run would read wrongly).
#pragma once

#include <deque>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/file_writing.h"
#include "tools/import_check.h"

namespace skarnel::tools {

class StagedFiles {
 public:
  // Called after each file is written and after each rename: a test's way to
  // stop the import there.
  using StepHook = std::function<void()>;

  // Files go to `folder`, which must exist.
  explicit StagedFiles(std::filesystem::path folder, StepHook afterStep = {})
      : folder_(std::move(folder)), afterStep_(std::move(afterStep)) {}
  // Removes every temporary file not yet put in place.
  ~StagedFiles() = default;
  StagedFiles(const StagedFiles&) = delete;
  StagedFiles& operator=(const StagedFiles&) = delete;

  // Writes the file `name` in a temporary file of the folder: `fill` writes
  // the bytes, then the file is closed. Throws RunError (status 1) naming the
  // file when it cannot be created or written.
  void stage(const std::string& name, const std::function<void(StagedFile&)>& fill);
  void stage(const std::string& name, std::string_view text);

  // The size and CRC of the staged file `name`.
  // REQUIRES: `name` was staged.
  CheckedFile checkOf(const std::string& name) const;

  // Renames every staged file to its name, replacing what was there, the
  // last staged first; returns their paths in the order staged. Throws
  // RunError naming the file, before any rename, when a folder stands where
  // a file goes, and when a rename fails (the files not yet renamed
  // are then removed, and the message says that the folder is left half
  // replaced, which a run refuses).
  std::vector<std::filesystem::path> commit();

 private:
  void step() const {
    if (afterStep_) afterStep_();
  }

  std::filesystem::path folder_;
  StepHook afterStep_;
  std::deque<StagedFile> staged_;
};

// Creates `folder` and its parents when missing. Throws RunError (status 1)
// naming it when that fails or when it is not a folder.
void makeFolder(const std::filesystem::path& folder);

}  // namespace skarnel::tools
