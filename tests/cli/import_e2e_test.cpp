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
  // Each part is searched for separately, so the layout of the help text may change without
  // breaking the test.
  for (const char* part : {"Usage: skarnel import [OPTIONS] IN", "--format", "default: guessed from the content",
                           "-o,--out-dir", "default: IN's name without .gz and its extension", "fimi", "spmf", "csv",
                           "pairs", "K 10", "sizes 1..3", "D 5, sigma 0.1"})
    EXPECT_NE(r.out.find(part), std::string::npos) << part;
  EXPECT_NE(skarnel(dir, {"--help"}).out.find("import"), std::string::npos);
}

TEST(ImportCommand, UsageErrorsGiveStatus2) {
  TempDir dir;
  dir.write("in.txt", "a b\n");
  // One row for each kind of misuse: no input, an unknown format, and one argument too many.
  // in.txt exists, so a missing file cannot be the reason for the failure.
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"import"}, {"import", "--format", "xml", "in.txt"}, {"import", "in.txt", "extra"}}) {
    const RunResult r = skarnel(dir, args);
    EXPECT_EQ(r.status, 2) << args.back();
    EXPECT_EQ(r.out, "") << args.back();
  }
  // "in" is the folder that importing in.txt would make by default, its name without the
  // extension.
  EXPECT_FALSE(dir.exists("in"));
}

TEST(ImportCommand, ImportsNamedBasketsIntoAFolderThatRuns) {
  TempDir dir;
  // Covers quoting and CRLF line ends together: the comma inside the quotes belongs to the item's
  // name, and no carriage return may end up in a name.
  dir.write("baskets.csv", "whole milk,\"cream cheese, light\"\r\nsoda,whole milk\r\nsoda\r\n");
  const RunResult r = skarnel(dir, {"import", "baskets.csv"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(e2e::firstLines(r.out, 1),
            "Read baskets.csv as csv (guessed from the content: lines of comma-separated items)\n");
  // The command named is one that works in the shell that ran the import.
  const std::string binary = fs::canonical(SKARNEL_BINARY).string();
  EXPECT_NE(r.out.find("\nRun it: cd baskets && " + binary + "\n"), std::string::npos) << r.out;
  // With the binary's folder first on PATH, the summary must suggest the bare name skarnel instead
  // of the full path expected above.
  const RunResult onPath = e2e::run(
      dir.path(), {.args = {"import", "baskets.csv", "-o", "b2"},
                   .limits = "PATH='" + fs::path(binary).parent_path().string() + "':\"$PATH\" && export PATH"});
  EXPECT_NE(onPath.out.find("\nRun it: cd b2 && skarnel\n"), std::string::npos) << onPath.out;
  // Ids follow first appearance, so soda gets 2 from the second line, and the repeated whole milk
  // keeps 0.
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
  // The two good lines before the bad one must not leave a partly written folder behind.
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
  // The fixed seed repeats the same data on every run. Standard libraries may map the numbers to
  // words differently, which does no harm, because both texts come from the same draws.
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
      // emplace leaves a known word's id alone and gives a new word the number of words seen
      // before it. A line "milk bread milk" at the start gives the ids 0, 1, 0; the repeat is
      // dropped below and the direct line becomes "2 0 1".
      const int id = ids.emplace(w, static_cast<int>(ids.size())).first->second;
      if (std::find(kept.begin(), kept.end(), id) == kept.end()) kept.push_back(id);
    }
    data.fimi += "\n";
    // A line without words stays in the FIMI text as an empty line but gets no direct line, so the
    // import is expected to skip it.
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
  // An assertion, since everything after it reads the imported folder.
  ASSERT_EQ(skarnel(dir, {"import", "words.dat", "-o", "imported"}).status, 0);
  EXPECT_EQ(dir.read("imported/data.txt"), data.direct);
  fs::create_directory(dir / "direct");
  dir.write("direct/data.txt", data.direct);
  // Both runs use the same settings, and each has its own folder, so neither overwrites the files
  // that the other wrote.
  fs::copy_file(dir / "imported/configSample.txt", dir / "direct/configSample.txt");

  const RunResult imported = e2e::run(dir / "imported");
  const RunResult direct = e2e::run(dir / "direct");
  EXPECT_EQ(imported.status, 0);
  EXPECT_EQ(direct.status, 0);
  EXPECT_NE(direct.out.find("Final Result"), std::string::npos);
  // CPU times differ from run to run and are masked; the rest of the output must be identical.
  EXPECT_EQ(e2e::maskCpuTimes(imported.out), e2e::maskCpuTimes(direct.out));
  for (const char* file : {"debug.txt", "time.txt", "out.txt"})
    EXPECT_EQ(e2e::maskCpuTimes(dir.read(std::string("imported/") + file)),
              e2e::maskCpuTimes(dir.read(std::string("direct/") + file)))
        << file;
}

// The layouts of downloaded data: read right (status 0, the summary saying
// how), or refused with one line naming the option (status 1), or an option
// that does not fit the format (status 2). Never status 0 with a wrong reading.
TEST(ImportCommand, LayoutsAreReadRightOrRefusedNamingTheOption) {
  // The rows of 1808 are not adjacent, so they have to be gathered by their number. Tropical fruit
  // becomes 0 and whole milk 1, which makes 1808 "2 0 1" and 2552 "1 1" when column 1 is the
  // transaction and column 3 the item.
  const std::string kExport =
      "Member_number,Date,itemDescription\n1808,21-07-2015,tropical fruit\n2552,05-01-2015,whole milk\n"
      "1808,21-07-2015,whole milk\n";
  const struct {
    const char* name;
    std::string input;
    std::vector<std::string> options;
    int status;
    std::string shown;  // a line of the output
    std::string data;   // data.txt on success
  } rows[] = {
      {"three columns, no --tid",
       kExport,
       {},
       1,
       "in.csv: line 1 has 3 columns ('Member_number', 'Date', 'itemDescription'): say which hold the transaction and "
       "which the item, e.g. --tid 1 --item 3",
       ""},
      {"three columns with --tid and --item",
       kExport,
       {"--tid", "1", "--item", "itemDescription"},
       0,
       "  columns read: transaction = column 1 'Member_number', item = column 3 'itemDescription'",
       "2 0 1\n1 1\n"},
      {"one-hot, True/False, guessed",
       "milk,bread\nTrue,False\nTrue,True\n",
       {},
       0,
       "Read in.csv as onehot (guessed from the content: a header, then rows of true/false values (comma-separated))",
       "1 0\n2 0 1\n"},
      {"one-hot, given",
       "milk\tbread\nyes\tno\nno\tyes\n",
       {"--format", "onehot"},
       0,
       "Read in.csv as onehot (given)",
       "1 0\n1 1\n"},
      {"pairs of word ids, a header",
       "InvoiceNo,Description\nINV01,milk\nINV01,bread\nINV02,milk\n",
       {},
       0,
       "  line 1 taken as the header: ('InvoiceNo', 'Description')",
       "2 0 1\n1 0\n"},
      {"pairs of word ids, no header",
       "INV01,milk\nINV02,bread\nINV01,bread\n",
       {},
       0,
       "  columns read: transaction = column 1, item = column 2",
       "2 0 1\n1 1\n"},
      {"pairs that cannot tell",
       "order,product\nA1,milk\nB-2,bread\n",
       {},
       1,
       "may be a header or a row (its transaction occurs nowhere else, and the others' have no one shape): give "
       "--header yes or --header no",
       ""},
      {"--header for fimi",
       "a b\n",
       {"--format", "fimi", "--header", "yes"},
       2,
       "--header goes with csv, pairs and onehot, not with fimi",
       ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    TempDir dir;
    dir.write("in.csv", row.input);
    // Every row has the same input name and output folder, so its options alone decide how the
    // text is read.
    std::vector<std::string> args = {"import", "in.csv", "-o", "out"};
    args.insert(args.end(), row.options.begin(), row.options.end());
    const RunResult r = e2e::run(dir.path(), {.args = args, .captureErr = true});
    EXPECT_EQ(r.status, row.status) << r.out << r.err;
    // A summary on standard output, a refusal on standard error.
    EXPECT_NE((row.status == 0 ? r.out : r.err).find(row.shown), std::string::npos) << r.out << r.err;
    if (row.status == 0) {
      EXPECT_EQ(dir.read("out/data.txt"), row.data);
    } else {
      EXPECT_EQ(r.out.find('\n'), r.out.size() - 1) << r.out;
      EXPECT_FALSE(dir.exists("out"));
    }
  }
}

// A folder whose names belong to other data (as an interrupted import left
// one) is refused by `run` with one line, where it ran with the wrong names.
TEST(ImportCommand, RunRefusesAFolderOfMixedImports) {
  TempDir dir;
  // This data has three item names and b.dat has four, so the names copied over below cannot
  // belong to a's transactions.
  dir.write("a.dat", "milk bread\nbread eggs\neggs milk\n");
  dir.write("b.dat", "x y z\ny z\nz x\nw x\n");
  ASSERT_EQ(skarnel(dir, {"import", "a.dat", "-o", "a"}).status, 0);
  ASSERT_EQ(skarnel(dir, {"import", "b.dat", "-o", "b"}).status, 0);
  // Shows that the folder runs before the swap, so the later refusal can only come from the
  // replaced items.txt.
  EXPECT_EQ(e2e::run(dir / "a", {.args = {"run"}}).status, 0);
  // Without overwrite_existing the copy would throw, because a/items.txt is already there.
  fs::copy_file(dir / "b/items.txt", dir / "a/items.txt", fs::copy_options::overwrite_existing);
  const RunResult r = e2e::run(dir / "a", {.args = {"run"}});
  EXPECT_EQ(r.status, 1);
  // Compares everything from the first "items.txt: " to the end of the output, so nothing may
  // follow the message.
  EXPECT_EQ(r.out.substr(r.out.find("items.txt: ")),
            "items.txt: is not the file the import wrote with the others (an import was interrupted, or the file "
            "changed since): import again, or delete ./import-check.txt to run the files as they are\n");
}

}  // namespace
}  // namespace skarnel
