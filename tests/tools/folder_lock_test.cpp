/*
 * Checks that a folder lock admits one holder at a time, is freed when that holder is destroyed,
 * and raises no error for a folder that cannot be opened.
 */
#include "tools/folder_lock.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "support/files.h"
#include "support/test_util.h"

namespace skarnel::tools {
namespace {

TEST(FolderLock, OneHolderAtATimeAndFreedWhenItGoes) {
  e2e::TempDir dir;
  std::optional<FolderLock> first(std::in_place, dir.path().string());
  const std::string busy =
      dir.path().string() + ": another run is writing in this folder; wait for it to end or write to another folder\n";
  EXPECT_EQ(testing::failureOf([&] { FolderLock second(dir.path().string()); }), std::make_pair(busy, 1));
  // The same folder spelled differently must be refused too, with the message showing the plain
  // path, so neither the lock nor its text may depend on the spelling.
  EXPECT_EQ(testing::failureOf([&] { FolderLock second(dir.path().string() + "/./"); }), std::make_pair(busy, 1));
  first.reset();
  EXPECT_NO_THROW(FolderLock again(dir.path().string()));
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));  // nothing made in the folder
}

TEST(FolderLock, AFolderThatCannotBeOpenedIsUsedUnlocked) {
  e2e::TempDir dir;
  EXPECT_NO_THROW(FolderLock none((dir / "missing").string()));
}

}  // namespace
}  // namespace skarnel::tools
