// `skarnel import`, end to end: the binary's summary, status and files, and
// a round trip through a run of the imported folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "support/e2e_util.h"
#include "support/gzip_util.h"

namespace skarnel {
namespace {

namespace fs = std::filesystem;
using e2e::RunResult;
using e2e::TempDir;

RunResult skarnel(const TempDir& dir, const std::vector<std::string>& args) {
  return e2e::run(dir.path(), {.args = args});
}

TEST(ImportCommand, HelpDescribesEveryOptionWithItsDefault) {
  TempDir dir;
  const RunResult r = skarnel(dir, {"import", "--help"});
  EXPECT_EQ(r.status, 0);
  for (const char* part : {"Usage: skarnel import [OPTIONS] IN", "--format", "default: guessed from the content",
                           "-o,--out-dir", "default: IN's name without .gz and its extension", "fimi", "spmf", "csv",
                           "pairs", "K 10", "sizes 1..3", "D 5, sigma 0.1"})
    EXPECT_NE(r.out.find(part), std::string::npos) << part;
  EXPECT_NE(skarnel(dir, {"--help"}).out.find("import"), std::string::npos);
}

TEST(ImportCommand, UsageErrorsGiveStatus2) {
  TempDir dir;
  dir.write("in.txt", "a b\n");
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"import"}, {"import", "--format", "xml", "in.txt"}, {"import", "in.txt", "extra"}}) {
    const RunResult r = skarnel(dir, args);
    EXPECT_EQ(r.status, 2) << args.back();
    EXPECT_EQ(r.out, "") << args.back();
  }
  EXPECT_FALSE(dir.exists("in"));
}

TEST(ImportCommand, ImportsNamedBasketsIntoAFolderThatRuns) {
  TempDir dir;
  dir.write("baskets.csv", "whole milk,\"cream cheese, light\"\r\nsoda,whole milk\r\nsoda\r\n");
  const RunResult r = skarnel(dir, {"import", "baskets.csv"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(e2e::firstLines(r.out, 1),
            "Read baskets.csv as csv (guessed from the content: lines of comma-separated items)\n");
  // The command named is one that works in the shell that ran the import.
  const std::string binary = fs::canonical(SKARNEL_BINARY).string();
  EXPECT_NE(r.out.find("\nRun it: cd baskets && " + binary + "\n"), std::string::npos) << r.out;
  const RunResult onPath = e2e::run(
      dir.path(), {.args = {"import", "baskets.csv", "-o", "b2"},
                   .limits = "PATH='" + fs::path(binary).parent_path().string() + "':\"$PATH\" && export PATH"});
  EXPECT_NE(onPath.out.find("\nRun it: cd b2 && skarnel\n"), std::string::npos) << onPath.out;
  EXPECT_EQ(dir.read("baskets/items.txt"), "0\twhole milk\n1\tcream cheese, light\n2\tsoda\n");
  const RunResult run = e2e::run(dir / "baskets");
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_NE(run.out.find("Final Result"), std::string::npos);
}

TEST(ImportCommand, BadInputGivesOneLineStatus1AndNoFiles) {
  TempDir dir;
  testing::writeGzip(dir / "pairs.gz", "1,a\n1,b\n2\n");
  const RunResult r =
      e2e::run(dir.path(), {.args = {"import", "--format", "pairs", "pairs.gz", "-o", "out"}, .captureErr = true});
  EXPECT_EQ(r.err, "pairs.gz: line 3: expected two columns (transaction, item), found 1\n");
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.status, 1);
  EXPECT_FALSE(dir.exists("out"));
}

// --- Round trip: FIMI text -> import -> run, against the same data written
// directly in the program's format --------------------------------------------

struct RoundTripData {
  std::string fimi;    // words, with repeats and empty lines
  std::string direct;  // the same transactions, ids in order of first appearance
};

RoundTripData roundTripData() {
  const std::vector<std::string> words = {"milk", "bread", "eggs", "soda", "tea", "rice", "jam", "oil", "salt", "figs"};
  std::mt19937 random(7);
  std::uniform_int_distribution<size_t> word(0, words.size() - 1);
  std::uniform_int_distribution<int> length(0, 6);
  std::map<std::string, int> ids;
  RoundTripData data;
  for (int t = 0; t < 400; ++t) {
    std::vector<int> kept;
    for (int n = length(random); n > 0; --n) {
      const std::string& w = words[word(random)];
      data.fimi.append(w).append(" ");
      const int id = ids.emplace(w, static_cast<int>(ids.size())).first->second;
      if (std::find(kept.begin(), kept.end(), id) == kept.end()) kept.push_back(id);
    }
    data.fimi += "\n";
    if (kept.empty()) continue;
    data.direct += std::to_string(kept.size());
    for (int id : kept) data.direct.append(" ").append(std::to_string(id));
    data.direct += "\n";
  }
  return data;
}

TEST(ImportCommand, RoundTripGivesTheRunOfTheDirectData) {
  const RoundTripData data = roundTripData();
  TempDir dir;
  dir.write("words.dat", data.fimi);
  ASSERT_EQ(skarnel(dir, {"import", "words.dat", "-o", "imported"}).status, 0);
  EXPECT_EQ(dir.read("imported/data.txt"), data.direct);
  fs::create_directory(dir / "direct");
  dir.write("direct/data.txt", data.direct);
  fs::copy_file(dir / "imported/configSample.txt", dir / "direct/configSample.txt");

  const RunResult imported = e2e::run(dir / "imported");
  const RunResult direct = e2e::run(dir / "direct");
  EXPECT_EQ(imported.status, 0);
  EXPECT_EQ(direct.status, 0);
  EXPECT_NE(direct.out.find("Final Result"), std::string::npos);
  EXPECT_EQ(e2e::maskCpuTimes(imported.out), e2e::maskCpuTimes(direct.out));
  for (const char* file : {"debug.txt", "time.txt", "out.txt"})
    EXPECT_EQ(e2e::maskCpuTimes(dir.read(std::string("imported/") + file)),
              e2e::maskCpuTimes(dir.read(std::string("direct/") + file)))
        << file;
}

}  // namespace
}  // namespace skarnel
