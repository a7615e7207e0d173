/*
 * Checks that a run refuses imported files which no longer match the record the import left beside
 * them, and accepts a folder that has no such record. One test pins the record's text; the other
 * makes a real import in a temporary folder and then damages it step by step. Its steps build on
 * each other, so their order matters.
 */
#include "tools/import_check.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/files.h"
#include "support/test_util.h"
#include "tools/import/import.h"

namespace skarnel::tools {
namespace {

namespace fs = std::filesystem;

// The check's line for the folder `out`; "" when it passes.
std::string refusal(const e2e::TempDir& dir) {
  const auto [message, status] = testing::failureOf([&] { verifyImportCheck(dir / "out"); });
  return status == -1 ? "" : message;
}

TEST(ImportCheck, TextNamesSizeAndCrc) {
  // Sizes are written in decimal and CRCs as eight hex digits padded with zeros, so 0xab becomes
  // 000000ab.
  EXPECT_EQ(importCheckText({{"data.txt", 12, 0xab}, {"items.txt", 0, 0}}),
            "# skarnel import: the files written together; a run checks them (delete this file to run edited "
            "files)\ndata.txt 12 000000ab\nitems.txt 0 00000000\n");
}

TEST(ImportCheck, RefusesFilesChangedAfterTheImport) {
  e2e::TempDir dir;
  dir.write("old.txt", "a b\nb c\n");
  ImportOptions options;
  options.input = (dir / "old.txt").string();
  options.outDir = dir / "out";
  importDataset(options);
  EXPECT_EQ(refusal(dir), "");
  dir.write("out/items.txt", "0\tx\n1\ty\n2\tz\n");
  const std::string check = (dir / "out/import-check.txt").string();
  EXPECT_EQ(refusal(dir), (dir / "out/items.txt").string() +
                              ": is not the file the import wrote with the others (an import was interrupted, or "
                              "the file changed since): import again, or delete " +
                              check + " to run the files as they are\n");
  // items.txt is still the altered one at this point, yet the refusal names data.txt: one file is
  // reported, and data.txt comes first.
  fs::remove(dir / "out/data.txt");
  EXPECT_EQ(refusal(dir), (dir / "out/data.txt").string() +
                              ": is missing or cannot be read, though the import wrote it: import again, or "
                              "delete " +
                              check + " to run the files as they are\n");
  dir.write("out/import-check.txt", "something else\n");
  EXPECT_NE(refusal(dir).find("is not an import check"), std::string::npos);
  fs::remove(dir / "out/import-check.txt");
  dir.write("out/data.txt", "2 0 1\n");
  EXPECT_EQ(refusal(dir), "");  // the user's own files, as they are
}

}  // namespace
}  // namespace skarnel::tools
