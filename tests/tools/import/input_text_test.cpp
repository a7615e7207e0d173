/*
 * Checks the line reader beneath the import: plain and gzip files must give the same lines,
 * whatever the line ends, and faults must name the file and the line reached. Most tests write a
 * small file, read it to its end with linesOf and compare the lines. The fault cases build broken
 * files byte by byte, because the line number in the message depends on where the damage sits.
 */
#include "tools/import/input_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/files.h"
#include "support/gzip_util.h"
#include "support/test_util.h"

namespace skarnel::tools {
namespace {

const std::string kText = "milk bread\r\neggs\n\nbread milk milk\n";
const std::vector<std::string> kLines = {"milk bread", "eggs", "", "bread milk milk"};

// Copies each view into a string before asking for the next line, so the result does not depend on
// how long the viewed bytes stay valid. Reads on from wherever `input` stands.
std::vector<std::string> linesOf(InputLines& input) {
  std::vector<std::string> lines;
  std::string_view line;
  while (input.next(line)) lines.emplace_back(line);
  return lines;
}

// Errors from opening and from reading both come out of this call, so failureOf can wrap it for
// either kind.
std::vector<std::string> linesOf(const std::filesystem::path& path) {
  InputLines input(path.string());
  return linesOf(input);
}

TEST(ImportInput, PlainAndGzipGiveTheSameLines) {
  e2e::TempDir dir;
  dir.write("plain.txt", kText);
  testing::writeGzip(dir / "packed.gz", kText);
  // Gzip data under a .txt name must still be unpacked: compression is recognised by content, not
  // by suffix.
  testing::writeGzip(dir / "packed-without-suffix.txt", kText);
  InputLines plain((dir / "plain.txt").string());
  EXPECT_EQ(linesOf(plain), kLines);
  EXPECT_FALSE(plain.compressed());
  for (const char* name : {"packed.gz", "packed-without-suffix.txt"}) {
    InputLines packed((dir / name).string());
    EXPECT_EQ(linesOf(packed), kLines) << name;
    EXPECT_TRUE(packed.compressed()) << name;
  }
  // One byte is less than the two that mark a gzip file, and an empty file has none, so telling
  // the kinds apart must cope with short input.
  dir.write("one-byte.txt", "x");
  dir.write("empty.txt", "");
  EXPECT_EQ(linesOf(dir / "one-byte.txt"), std::vector<std::string>{"x"});
  EXPECT_TRUE(linesOf(dir / "empty.txt").empty());
}

TEST(ImportInput, SeveralGzipMembersAreOneText) {
  e2e::TempDir dir;
  testing::writeGzip(dir / "a.gz", "milk bread\r\neg");
  testing::writeGzip(dir / "b.gz", "gs\n\nbread milk milk\n");
  testing::writeGzip(dir / "empty.gz", "");
  // The cut falls inside "eggs" and an empty member sits between the halves, so neither the end of
  // a member nor a member without text may end a line or the input.
  dir.write("both.gz", dir.read("a.gz") + dir.read("empty.gz") + dir.read("b.gz"));
  EXPECT_EQ(linesOf(dir / "both.gz"), kLines);
}

TEST(ImportInput, HeadIsTheStartCutAfterALineEnd) {
  e2e::TempDir dir;
  std::string text;
  for (int t = 0; t < 100000; ++t) text += std::to_string(t) + " x\n";
  dir.write("long.txt", text);
  InputLines input((dir / "long.txt").string());
  const std::string head(input.head(1000));
  // Lines this early are at most 6 bytes long, so cutting back to a line end loses at most 5
  // bytes; the slack of 12 is ample.
  EXPECT_GE(head.size(), 1000u - 12);
  EXPECT_TRUE(text.starts_with(head));
  EXPECT_EQ(head.back(), '\n');
  EXPECT_EQ(linesOf(input).size(), 100000u);  // the head is not taken
  dir.write("short.txt", "a b\nc");
  InputLines whole((dir / "short.txt").string());
  // Text shorter than the limit comes back whole, even when its last line has no line end.
  EXPECT_EQ(whole.head(1000), "a b\nc");
}

TEST(ImportInput, ByteOrderMarkAtTheStartIsDropped) {
  e2e::TempDir dir;
  dir.write("excel.csv", "\xEF\xBB\xBFmilk,bread\r\n\xEF\xBB\xBF\r\n");
  // A mark at the start of a later line is ordinary data and stays in the item.
  EXPECT_EQ(linesOf(dir / "excel.csv"), (std::vector<std::string>{"milk,bread", "\xEF\xBB\xBF"}));
}

TEST(ImportInput, LargeGzipInput) {
  std::string text;
  std::vector<std::string> lines;
  // Makes about half a megabyte of text. Comparing every line shows bytes lost or doubled at any
  // point of the unpacking.
  for (int t = 0; t < 100000; ++t) {
    lines.push_back(std::to_string(t % 97) + " " + std::to_string(t % 13));
    text += lines.back() + "\n";
  }
  e2e::TempDir dir;
  testing::writeGzip(dir / "big.gz", text);
  EXPECT_EQ(linesOf(dir / "big.gz"), lines);
}

TEST(ImportInput, FaultsNameTheFileAndTheLine) {
  e2e::TempDir dir;
  testing::writeGzip(dir / "whole.gz", kText);
  const std::string packed = dir.read("whole.gz");
  dir.write("cut.gz", packed.substr(0, packed.size() - 4));
  std::string damaged = packed;
  damaged[12] = static_cast<char>(damaged[12] ^ 0x55);
  damaged[13] = static_cast<char>(damaged[13] ^ 0x55);
  dir.write("damaged.gz", damaged);
  dir.write("trailing.gz", packed + "not gzip\n");
  // The explicit length of 12 is needed, since a string built from the literal alone would stop at
  // the NUL. The escape ends after three digits, so the 6 is a character of its own.
  dir.write("binary.dat", std::string("1 2\n3 4\n5\0006\n", 12));
  // A NUL byte far into a file is found as it is read, with its line.
  dir.write("late-nul.dat", std::string(300000, '\n') + std::string(1, '\0'));
  dir.write("one-line.dat", std::string(kMaxLineBytes + 1, 'x'));
  // Packs to very little but unpacks to a line twice the limit, so the limit has to hold for
  // unpacked bytes.
  testing::writeGzip(dir / "bomb.gz", "a b\n" + std::string(kMaxLineBytes * 2, 'y'));
  const auto failure = [&](const std::string& name) { return testing::failureOf([&] { linesOf(dir / name); }); };
  const std::string at = dir.path().string() + "/";
  const std::string notText =
      ": holds a NUL byte: not a text file (give a data set as text, or gzip-compressed text)\n";
  const std::string tooLong = ": is longer than 8 MiB: no transaction is that long (is this a data set of lines?)\n";
  // The empty name stands for the temporary folder itself: joining it adds only a slash, which
  // `at` already ends with.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"none.txt", "none.txt: cannot be opened: No such file or directory\n"},
      {"", ": is a folder, not a data file\n"},
      {"binary.dat", "binary.dat: line 3" + notText},
      {"late-nul.dat", "late-nul.dat: line 300001" + notText},
      {"cut.gz", "cut.gz: line 5: the compressed data ends too early (a cut-short .gz file)\n"},
      {"trailing.gz",
       "trailing.gz: line 5: bytes after the end of the compressed data that are not gzip data (a damaged or "
       "appended file)\n"},
      {"one-line.dat", "one-line.dat: line 1" + tooLong},
      {"bomb.gz", "bomb.gz: line 2" + tooLong},
  };
  for (const auto& [name, message] : cases) EXPECT_EQ(failure(name), std::make_pair(at + message, 1)) << name;
  const auto [message, status] = failure("damaged.gz");
  EXPECT_EQ(status, 1);
  EXPECT_TRUE(message.starts_with(at + "damaged.gz: line 1: the compressed data is damaged: ")) << message;
}

}  // namespace
}  // namespace skarnel::tools
