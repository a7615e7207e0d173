/*
 * Checks that the item names file survives a round trip through its writer and reader, and that
 * malformed lines are refused with the file, the line and the expected form.
 */
#include "tools/item_names.h"

#include <gtest/gtest.h>

#include "support/files.h"
#include "support/test_util.h"

namespace skarnel::tools {
namespace {

TEST(ItemNames, ReadsWhatIsWrittenWithTabsInsideNamesAndCrLf) {
  // The third name holds a tab itself: only the first tab of a line separates id from name.
  const ItemNames names = {"whole milk", "tropical fruit", "a\tb"};
  e2e::TempDir dir;
  dir.write("items.txt", itemNamesText(names));
  EXPECT_EQ(readItemNames((dir / "items.txt").string()), names);
  // The carriage return must not end up in "x", and the last line counts without a newline.
  dir.write("crlf.txt", "0\tx\r\n1\ty");
  EXPECT_EQ(readItemNames((dir / "crlf.txt").string()), (ItemNames{"x", "y"}));
}

TEST(ItemNames, BadLinesNameTheFileAndLine) {
  e2e::TempDir dir;
  const struct {
    const char* text;
    const char* message;
  } cases[] = {
      {"0\ta\n2\tb\n", ": line 2: expected id 1 before the tab\n"},
      {"0 a\n", ": line 1: expected '<id><tab><name>'\n"},
      {"\n", ": line 1: expected '<id><tab><name>'\n"},
  };
  for (const auto& c : cases) {
    dir.write("items.txt", c.text);
    const std::string path = (dir / "items.txt").string();
    EXPECT_EQ(testing::failureOf([&] { readItemNames(path); }), std::make_pair(path + c.message, 1)) << c.text;
  }
  EXPECT_EQ(testing::failureOf([&] { readItemNames((dir / "none.txt").string()); }).second, 1);
}

}  // namespace
}  // namespace skarnel::tools
