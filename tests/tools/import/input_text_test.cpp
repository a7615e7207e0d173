#include "tools/import/input_text.h"

#include <gtest/gtest.h>

#include <string>

#include "support/e2e_util.h"
#include "support/gzip_util.h"
#include "support/test_util.h"

namespace skarnel::tools {
namespace {

const std::string kText = "milk bread\r\neggs\n\nbread milk milk\n";

TEST(ImportInput, PlainAndGzipGiveTheSameText) {
  e2e::TempDir dir;
  dir.write("plain.txt", kText);
  testing::writeGzip(dir / "packed.gz", kText);
  testing::writeGzip(dir / "packed-without-suffix.txt", kText);
  const InputText plain = readInputText((dir / "plain.txt").string());
  EXPECT_EQ(plain.text, kText);
  EXPECT_FALSE(plain.compressed);
  for (const char* name : {"packed.gz", "packed-without-suffix.txt"}) {
    const InputText packed = readInputText((dir / name).string());
    EXPECT_EQ(packed.text, kText) << name;
    EXPECT_TRUE(packed.compressed) << name;
  }
}

TEST(ImportInput, ByteOrderMarkAtTheStartIsDropped) {
  e2e::TempDir dir;
  dir.write("excel.csv", "\xEF\xBB\xBFmilk,bread\r\n\xEF\xBB\xBF\r\n");
  EXPECT_EQ(readInputText((dir / "excel.csv").string()).text, "milk,bread\r\n\xEF\xBB\xBF\r\n");
}

TEST(ImportInput, LargeGzipInput) {
  std::string text;
  for (int t = 0; t < 100000; ++t) text += std::to_string(t % 97) + " " + std::to_string(t % 13) + "\n";
  e2e::TempDir dir;
  testing::writeGzip(dir / "big.gz", text);
  EXPECT_EQ(readInputText((dir / "big.gz").string()).text, text);
}

TEST(ImportInput, FaultsNameTheFile) {
  e2e::TempDir dir;
  testing::writeGzip(dir / "whole.gz", kText);
  const std::string packed = dir.read("whole.gz");
  dir.write("cut.gz", packed.substr(0, packed.size() - 4));
  std::string damaged = packed;
  damaged[12] = static_cast<char>(damaged[12] ^ 0x55);
  damaged[13] = static_cast<char>(damaged[13] ^ 0x55);
  dir.write("damaged.gz", damaged);
  dir.write("binary.dat", std::string("1 2\n3 4\n5\0006\n", 12));
  const auto failure = [&](const std::string& name) {
    return testing::failureOf([&] { readInputText((dir / name).string()); });
  };
  const std::string at = dir.path().string() + "/";
  EXPECT_EQ(failure("none.txt"), std::make_pair(at + "none.txt: cannot be opened: No such file or directory\n", 1));
  EXPECT_EQ(failure(""), std::make_pair(at + ": is a folder, not a data file\n", 1));
  EXPECT_EQ(failure("binary.dat"),
            std::make_pair(at + "binary.dat: line 3: holds a NUL byte: not a text file (give a data set as text, "
                                "or gzip-compressed text)\n",
                           1));
  EXPECT_EQ(failure("cut.gz"),
            std::make_pair(at + "cut.gz: line 5: the compressed data ends too early (a cut-short .gz file)\n", 1));
  const auto [message, status] = failure("damaged.gz");
  EXPECT_EQ(status, 1);
  EXPECT_TRUE(message.starts_with(at + "damaged.gz: line 1: the compressed data is damaged: ")) << message;
}

}  // namespace
}  // namespace skarnel::tools
