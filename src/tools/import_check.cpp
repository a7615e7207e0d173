/*
 * Writes and verifies the record of the files an import made together. importCheckText and
 * parseCheck are two sides of one format and must change together, heading included. Verification
 * parses the whole record first, then measures the files in turn and stops with an error at the
 * first that differs.
 */
#include "tools/import_check.h"

#include <cinttypes>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "engine/base/errors.h"
#include "engine/base/file_writing.h"
#include "tools/atomic_file.h"

namespace skarnel::tools {

namespace fs = std::filesystem;

namespace {

constexpr const char* kHeading =
    "# skarnel import: the files written together; a run checks them (delete this file to run edited files)";
constexpr size_t kReadPart = 1u << 20;

[[noreturn]] void refuse(const fs::path& file, const std::string& what, const fs::path& check) {
  throw RunError(
      file.string() + ": " + what + ": import again, or delete " + check.string() + " to run the files as they are\n",
      1);
}

// The size and CRC of `path`; false when it cannot be read.
bool measure(const fs::path& path, uint64_t& size, uint32_t& crc) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::string part(kReadPart, '\0');
  size = 0;
  crc = 0;
  while (in) {
    // The last read is usually short and ends the loop, but gcount still gives its bytes, so they
    // are counted before the stream is tested again.
    in.read(part.data(), static_cast<std::streamsize>(part.size()));
    const auto got = static_cast<size_t>(in.gcount());
    size += got;
    // The CRC so far is passed back in, so the parts add up to the CRC of the whole file.
    crc = crcOf(std::string_view(part).substr(0, got), crc);
  }
  return !in.bad();
}

std::vector<CheckedFile> parseCheck(const std::string& text, const fs::path& check) {
  std::istringstream lines(text);
  std::string line;
  std::vector<CheckedFile> files;
  std::getline(lines, line);
  if (line != kHeading) refuse(check, "is not an import check (its first line is not the one import writes)", check);
  while (std::getline(lines, line)) {
    CheckedFile file;
    std::istringstream fields(line);
    std::string crc;
    // Exactly 8 small hex digits are what importCheckText writes, and they keep the value within
    // 32 bits. Reading by blanks is why a name may hold none.
    if (!(fields >> file.name >> file.size >> crc) || crc.size() != 8 ||
        crc.find_first_not_of("0123456789abcdef") != std::string::npos || file.name.find('/') != std::string::npos)
      refuse(check, "a line is not '<file> <size> <crc>': '" + line + "'", check);
    file.crc = static_cast<uint32_t>(std::stoul(crc, nullptr, 16));
    files.push_back(std::move(file));
  }
  return files;
}

}  // namespace

std::string importCheckText(const std::vector<CheckedFile>& files) {
  std::string text = std::string(kHeading) + "\n";
  for (const CheckedFile& file : files) {
    // The longest text is 31 characters (a size of 20 digits, a CRC of 8, two blanks and the line
    // end); the name is added outside the buffer.
    char line[64];
    std::snprintf(line, sizeof line, " %" PRIu64 " %08" PRIx32 "\n", file.size, file.crc);
    text += file.name + line;
  }
  return text;
}

void verifyImportCheck(const fs::path& folder) {
  const fs::path check = folder / kImportCheckFileName;
  std::error_code ec;
  // The link itself is tested, so a check that is a dangling link counts as present and is refused
  // as unreadable.
  if (!fs::exists(fs::symlink_status(check, ec))) return;
  const std::optional<std::string> text = readWholeFile(check);
  if (!text) refuse(check, "cannot be read", check);
  for (const CheckedFile& file : parseCheck(*text, check)) {
    uint64_t size = 0;
    uint32_t crc = 0;
    if (!measure(folder / file.name, size, crc))
      refuse(folder / file.name, "is missing or cannot be read, though the import wrote it", check);
    if (size != file.size || crc != file.crc)
      refuse(folder / file.name,
             "is not the file the import wrote with the others (an import was interrupted, or "
             "the file changed since)",
             check);
  }
}

}  // namespace skarnel::tools
