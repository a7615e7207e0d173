// Output files written under temporary names and put in place together, so
// that a failed import leaves no half-written file and replaces none.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace skarnel::tools {

class StagedFiles {
 public:
  // Files go to `folder`, which must exist.
  explicit StagedFiles(std::filesystem::path folder) : folder_(std::move(folder)) {}
  // Removes every temporary file not yet put in place.
  ~StagedFiles();
  StagedFiles(const StagedFiles&) = delete;
  StagedFiles& operator=(const StagedFiles&) = delete;

  // Writes `text` to a temporary file in the folder, for the file `name`.
  // Throws RunError (status 1) naming the file when it cannot be written.
  void stage(const std::string& name, const std::string& text);

  // Renames every staged file to its name, replacing what was there, in the
  // order staged; returns their paths. Throws RunError naming the file when
  // a rename fails (the files not yet renamed are then removed).
  std::vector<std::filesystem::path> commit();

 private:
  struct Staged {
    std::filesystem::path temporary;
    std::filesystem::path final;
  };

  std::filesystem::path folder_;
  std::vector<Staged> staged_;
};

// Creates `folder` and its parents when missing. Throws RunError (status 1)
// naming it when that fails or when it is not a folder.
void makeFolder(const std::filesystem::path& folder);

}  // namespace skarnel::tools
