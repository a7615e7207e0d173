/*
 * Pins down how an input's format is guessed from its text: which line shapes give which format,
 * the reason reported with it, how many lines are looked at, and the refusal of text already in
 * the program's own format.
 */
#include "tools/import/guess.h"

#include <gtest/gtest.h>

#include <string>

#include "support/test_util.h"

namespace skarnel::tools {
namespace {

TEST(ImportGuess, FormatFromTheContent) {
  const struct {
    const char* name;
    std::string text;
    Format format;
  } cases[] = {
      {"blank-separated items", "1 2 3\n4 5\n", Format::kFimi},
      {"blank-separated words, CRLF", "milk bread\r\neggs\r\n", Format::kFimi},
      {"one line of two tokens", "5 6\n", Format::kFimi},
      {"tab-separated items of varying count", "1\t2\t3\n4\t5\n", Format::kFimi},
      {"an empty text", "", Format::kFimi},
      {"a comment line", "# exported\n1 2\n", Format::kSpmf},
      {"@ITEM names late in the file", "1 2\n2 3\n@ITEM=1=x\n", Format::kSpmf},
      {"a % line", "%x\n1 2 3\n", Format::kSpmf},
      {"comma-separated baskets", "milk,bread,eggs\nbread\n", Format::kCsv},
      {"comma-separated baskets of two (and one of one)", "a,b\nc\n", Format::kCsv},
      {"comma pairs with a header", "tid,item\n1,milk\n1,bread\n", Format::kPairs},
      {"comma pairs with a quoted comma", "1,\"eggs, large\"\n2,milk\n", Format::kPairs},
      {"tab pairs with blanks in items", "1\twhole milk\n1\tbread\n", Format::kPairs},
      {"blank pairs", "1 milk\n1 bread\n2 milk\n", Format::kPairs},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Comparing names instead of enum values makes a failed case print the two formats in words.
    EXPECT_EQ(formatName(guessFormat("in", c.text).format), std::string(formatName(c.format)));
  }
}

TEST(ImportGuess, SaysWhy) {
  EXPECT_EQ(guessFormat("in", "a,b,c\n").reason, "lines of comma-separated items");
  EXPECT_EQ(guessFormat("in", "@ITEM=1=a\n1\n").reason, "metadata lines starting with #, % or @");
}

TEST(ImportGuess, LooksAtTheFirstLinesOnly) {
  std::string text;
  for (int line = 0; line < kGuessLines; ++line) text += "1 2 3\n";
  EXPECT_EQ(guessFormat("in", text + "# late\n").format, Format::kFimi);
  // Blank lines do not use up the limit. substr(6) drops one "1 2 3\n", leaving kGuessLines - 1
  // filled lines after the two blank ones, so "# late" is the last line still looked at and turns
  // the guess to SPMF.
  EXPECT_EQ(guessFormat("in", "\n\n" + text.substr(6) + "# late\n").format, Format::kSpmf);
}

TEST(ImportGuess, RejectsTheProgramsOwnFormat) {
  const std::string message =
      "in.txt: every line starts with its own length: this is the program's transaction format already, which "
      "needs no import (run it with a configSample.txt, or give --format fimi to import it anyway)\n";
  EXPECT_EQ(testing::failureOf([] { guessFormat("in.txt", "3 4 1 7\n1 9\n"); }), std::make_pair(message, 1));
  // One line that breaks the pattern is enough to accept the text: "3 4 1 7" has three ids after
  // its 3, but "1 9 8" has two after its 1, so the leading numbers are items.
  EXPECT_EQ(guessFormat("in.txt", "3 4 1 7\n1 9 8\n").format, Format::kFimi);
}

}  // namespace
}  // namespace skarnel::tools
