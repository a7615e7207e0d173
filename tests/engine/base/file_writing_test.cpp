/*
 * Checks that new content reaches a file's name in one step, by renaming a temporary file written
 * beside it. The StagedFile tests follow an object through write, close and putInPlace and look at
 * the folder in between; the planted-link test goes through writeFileAtomically instead. The CRC
 * test shows that a checksum can be carried from one part to the next.
 */
#include "engine/base/file_writing.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <filesystem>
#include <set>
#include <string>

#include "support/files.h"
#include "support/test_util.h"

namespace skarnel {
namespace {

namespace fs = std::filesystem;

std::set<std::string> filesIn(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

TEST(StagedFile, WritesBesideTheTargetUnderAFreshHiddenName) {
  e2e::TempDir dir;
  dir.write("out.txt", "old");
  // Both objects aim at one target and live at the same time, so equal temporary names would make
  // them share a file.
  StagedFile a(dir / "out.txt");
  StagedFile b(dir / "out.txt");
  EXPECT_EQ(a.temporary().parent_path(), dir.path());
  EXPECT_TRUE(a.temporary().filename().string().starts_with(".out.txt."));
  EXPECT_NE(a.temporary(), b.temporary());
  a.write("new ");
  a.write("text");
  a.close();
  EXPECT_EQ(dir.read("out.txt"), "old");  // nothing is in place before the rename
  // Size and checksum run over both writes: 4 bytes of "new " and 4 of "text".
  EXPECT_EQ(a.size(), 8u);
  EXPECT_EQ(a.crc(), crcOf("new text"));
  a.putInPlace();
  EXPECT_EQ(dir.read("out.txt"), "new text");
}

TEST(StagedFile, AFileNotPutInPlaceLeavesNothing) {
  e2e::TempDir dir;
  {
    StagedFile file(dir / "out.txt");
    file.write("half");
  }
  // The iterator lists hidden names too, so an empty set means that no temporary file is left
  // either.
  EXPECT_TRUE(filesIn(dir.path()).empty());
  EXPECT_EQ(testing::failureOf([&] { StagedFile file(dir / "missing/out.txt"); }),
            std::make_pair((dir / "missing/out.txt").string() + ": cannot be written: No such file or directory\n", 1));
}

// A link planted where a file goes, or at the name a temporary file once had
// (FILE.tmp<pid>), is never written through: the victim keeps its bytes.
TEST(StagedFile, APlantedLinkIsNeverFollowed) {
  e2e::TempDir dir;
  dir.write("victim.txt", "precious");
  fs::create_directory(dir / "shared");
  const fs::path target = dir / "shared/run.json";
  fs::create_symlink(dir / "victim.txt", dir / ("shared/run.json.tmp" + std::to_string(::getpid())));
  fs::create_symlink(dir / "victim.txt", target);
  writeFileAtomically(target.string(), "record");
  EXPECT_EQ(dir.read("victim.txt"), "precious");
  EXPECT_FALSE(fs::is_symlink(target));  // the link itself was replaced
  EXPECT_EQ(e2e::readFile(target), "record");
}

TEST(FileWriting, CrcContinuesOverParts) { EXPECT_EQ(crcOf("world", crcOf("hello ")), crcOf("hello world")); }

}  // namespace
}  // namespace skarnel
