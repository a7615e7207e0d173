// The check an import leaves in its folder: import-check.txt records the size
// and CRC-32 of the data and names files it wrote together, and a run from
// that folder compares them before it starts. An import puts the check in
// place before its other files (and the configuration before the data and
// names), so whenever it is interrupted the folder holds the old import
// whole, the new one whole, or files that the check refuses.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace skarnel::tools {

inline constexpr const char* kImportCheckFileName = "import-check.txt";

// A file as the import wrote it.
struct CheckedFile {
  std::string name;  // in the folder; no blank, tab or line break
  uint64_t size = 0;
  uint32_t crc = 0;  // zlib's CRC-32 of the bytes
};

// The text of import-check.txt for `files`: a first line saying what the
// file is for, then "<name> <size> <crc as 8 hex digits>" per file.
std::string importCheckText(const std::vector<CheckedFile>& files);

// Does nothing when `folder` holds no import-check.txt. Otherwise reads it and
// every file it names, and throws RunError (status 1) with one line when the
// check cannot be read or is malformed, or when a file named in it is missing
// or is not the file the import wrote (its size or CRC differ): the line names
// the file and says how to go on (import again, or delete the check to run
// the files as they are). Reads each named file once, in parts.
void verifyImportCheck(const std::filesystem::path& folder);

}  // namespace skarnel::tools
