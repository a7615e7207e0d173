/*
 * Runs whole imports on files in a temporary folder and compares what lands in the output folder,
 * the returned summary and its printed text. Each test writes its input, calls importDataset,
 * mostly through importInto, and then reads the folder back. The failure tests also compare the
 * folder's listing, because an import that fails must leave earlier files untouched and no
 * temporary file behind.
 */
#include "tools/import/import.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "support/files.h"
#include "support/gzip_util.h"
#include "support/test_util.h"

namespace skarnel::tools {
namespace {

namespace fs = std::filesystem;

// Named baskets with a quoted item, a repeat, an empty line and CRLF.
const std::string kBaskets =
    "whole milk,rolls/buns,\"cream cheese, light\"\r\n"
    "rolls/buns,soda,rolls/buns\r\n"
    "\r\n"
    "whole milk\r\n";

// Lists bare names, not paths, and does not descend into subfolders. A set is used because
// directory iteration has no fixed order, so the result can be compared with a literal.
std::set<std::string> filesIn(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

// Leaves options.format unset, so the format is guessed from the content. `out` is taken relative
// to the temporary folder and may hold a slash, as in "a-file/out". A RunError passes through to
// the caller, which is what failureOf relies on.
ImportSummary importInto(const e2e::TempDir& dir, const std::string& input, const std::string& out = "out") {
  ImportOptions options;
  options.input = (dir / input).string();
  options.outDir = dir / out;
  return importDataset(options);
}

TEST(Import, WritesDataItemsAndConfiguration) {
  e2e::TempDir dir;
  dir.write("baskets.csv", kBaskets);
  const ImportSummary s = importInto(dir, "baskets.csv");
  // Ids follow first appearance: whole milk 0, rolls/buns 1, cream cheese 2, soda 3. The second
  // basket names rolls/buns twice and keeps it once, giving "2 1 3"; the empty line gives no line
  // here and is counted in emptySkipped.
  EXPECT_EQ(dir.read("out/data.txt"), "3 0 1 2\n2 1 3\n1 0\n");
  EXPECT_EQ(dir.read("out/items.txt"), "0\twhole milk\n1\trolls/buns\n2\tcream cheese, light\n3\tsoda\n");
  // With 4 items and 3 transactions, the leading 4 is min(10, 4), and the batch size on the line
  // after 0.1 is max(1, 3 / 10) = 1.
  EXPECT_EQ(dir.read("out/configSample.txt"), "4 3 0.01 4 3 0.5\ndata.txt tree.txt out.txt\n5\n3\n3\n0.1\n1\n3\n");
  EXPECT_EQ(filesIn(dir / "out"),
            (std::set<std::string>{"configSample.txt", "data.txt", "import-check.txt", "items.txt"}));
  EXPECT_EQ(s.format, Format::kCsv);
  EXPECT_EQ(s.guessReason, "lines of comma-separated items");
  EXPECT_EQ(s.transactions, 3);
  EXPECT_EQ(s.distinctItems, 4);
  EXPECT_EQ(s.emptySkipped, 1);
  EXPECT_EQ(s.repeatsDropped, 1);
  EXPECT_EQ(s.written, (std::vector<fs::path>{dir / "out/data.txt", dir / "out/items.txt", dir / "out/configSample.txt",
                                              dir / "out/import-check.txt"}));
}

TEST(Import, SummaryText) {
  e2e::TempDir dir;
  // "a b a" loses one repeat and the blank line is skipped, which leaves two transactions of two
  // items, hence the average of 2.00. Gzip and a format given by option are both named in the
  // first line of the summary.
  testing::writeGzip(dir / "baskets.txt.gz", "a b a\n\nb c\n");
  ImportOptions options;
  options.input = (dir / "baskets.txt.gz").string();
  options.format = Format::kFimi;
  options.outDir = dir / "folder";
  ImportSummary s = importDataset(options);
  s.input = "baskets.txt.gz";  // shorter names for the comparison
  s.outDir = "folder";
  // The list is replaced as a whole, and without import-check.txt, so the expected "Wrote" line
  // joins three names.
  s.written = {"folder/data.txt", "folder/items.txt", "folder/configSample.txt"};
  EXPECT_EQ(summaryText(s),
            "Read baskets.txt.gz (gzip) as fimi (given)\n"
            "  transactions                2\n"
            "  distinct items              3\n"
            "  average transaction         2.00 items\n"
            "  longest transaction         2 items\n"
            "  empty transactions skipped  1\n"
            "  repeated items dropped      1\n"
            "Wrote folder/data.txt, folder/items.txt and folder/configSample.txt\n"
            "  configSample.txt: K 3, sizes 1..2, all 2 transactions as the stream in batches of R = 1, a window "
            "of 2 batches\n"
            "Run it: cd folder && skarnel\n");
}

TEST(Import, GuessedFormatAndNotesInTheSummary) {
  e2e::TempDir dir;
  dir.write("pairs.tsv", "order\tproduct\n1\tmilk\n2\tbread\n1\tbread\n");
  const ImportSummary s = importInto(dir, "pairs.tsv");
  // Order 1 owns rows 2 and 4 of the file, milk and bread, so its two rows come together as "2 0
  // 1" although order 2 stands between them.
  EXPECT_EQ(dir.read("out/data.txt"), "2 0 1\n1 1\n");
  const std::string text = summaryText(s);
  EXPECT_NE(text.find(" as pairs (guessed from the content: every line has two tab-separated columns)\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("\n  line 1 taken as the header: ('order', 'product')\n"), std::string::npos) << text;
}

TEST(Import, ReplacesEarlierFilesWhole) {
  e2e::TempDir dir;
  dir.write("baskets.csv", kBaskets);
  fs::create_directory(dir / "out");
  // The old file is far longer than the new one, so writing over its start without replacing it
  // whole would leave a tail of nines. keep.txt shows that files the import does not own stay.
  dir.write("out/data.txt", std::string(100000, '9'));
  dir.write("out/keep.txt", "mine");
  importInto(dir, "baskets.csv");
  EXPECT_EQ(dir.read("out/data.txt"), "3 0 1 2\n2 1 3\n1 0\n");
  EXPECT_EQ(filesIn(dir / "out"),
            (std::set<std::string>{"configSample.txt", "data.txt", "import-check.txt", "items.txt", "keep.txt"}));
}

// Each bad input is imported twice, into a folder that does not exist and into one holding earlier
// files, since a failure has to leave both as they were.
TEST(Import, FailureLeavesNoFileAndReplacesNone) {
  e2e::TempDir dir;
  dir.write("bad.csv", "a,b\nc,\"d\n");
  dir.write("empty.txt", "\n\n");
  dir.write("metadata.txt", "# nothing but metadata\n");
  dir.write("own.txt", "2 0 1\n1 1\n");
  dir.write("baskets.csv", kBaskets);
  fs::create_directory(dir / "kept");
  for (const char* name : {"data.txt", "items.txt", "configSample.txt"}) dir.write(std::string("kept/") + name, "mine");
  // Messages begin with the full input path, which differs from run to run, so the cases hold only
  // the part after the temporary folder.
  const std::string at = dir.path().string() + "/";
  const struct {
    std::string input;
    std::string message;
  } cases[] = {
      {"bad.csv", "bad.csv: line 2: a quoted item is not closed on its line (items cannot hold line breaks)\n"},
      {"empty.txt", "empty.txt: holds no transaction (2 empty lines); nothing to import\n"},
      {"metadata.txt", "metadata.txt: holds no transaction; nothing to import\n"},
      {"own.txt",
       "own.txt: every line starts with its own length: this is the program's transaction format "
       "already, which needs no import (run it with a configSample.txt, or give --format fimi to "
       "import it anyway)\n"},
      {"missing.csv", "missing.csv: cannot be opened: No such file or directory\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    for (const char* out : {"new", "kept"})
      EXPECT_EQ(testing::failureOf([&] { importInto(dir, c.input, out); }), std::make_pair(at + c.message, 1));
    // Not even the output folder may be created when the input is refused.
    EXPECT_FALSE(dir.exists("new"));
    // The exact listing also rules out leftover temporary files and an import-check.txt without
    // its import.
    EXPECT_EQ(filesIn(dir / "kept"), (std::set<std::string>{"configSample.txt", "data.txt", "items.txt"}));
    for (const char* name : {"data.txt", "items.txt", "configSample.txt"})
      EXPECT_EQ(dir.read(std::string("kept/") + name), "mine");
  }
}

TEST(Import, NeverReplacesItsInput) {
  e2e::TempDir dir;
  fs::create_directory(dir / "out");
  // "a b" is a valid input, so the refusal comes only from the input being the very file that the
  // import would write as data.txt.
  dir.write("out/data.txt", "a b\n");
  const std::string input = (dir / "out/data.txt").string();
  EXPECT_EQ(
      testing::failureOf([&] { importInto(dir, "out/data.txt"); }),
      std::make_pair(input + ": the import would replace it with its data.txt; give another folder with -o DIR\n", 1));
  EXPECT_EQ(dir.read("out/data.txt"), "a b\n");
  EXPECT_EQ(filesIn(dir / "out"), (std::set<std::string>{"data.txt"}));
}

TEST(Import, WriteFailuresNameTheFileAndLeaveNoTemporaryFile) {
  e2e::TempDir dir;
  dir.write("baskets.csv", kBaskets);
  dir.write("a-file", "");
  // a-file is a regular file, so no folder can be made beneath it. Only the status is compared
  // here; the message is left open.
  EXPECT_EQ(testing::failureOf([&] { importInto(dir, "baskets.csv", "a-file/out"); }).second, 1);
  // A file cannot be renamed over a folder, so this import fails at the step that puts data.txt in
  // place, after the input has been read without fault.
  fs::create_directories(dir / "out/data.txt");  // a folder where data.txt goes
  const auto [message, status] = testing::failureOf([&] { importInto(dir, "baskets.csv"); });
  EXPECT_EQ(status, 1);
  // Only the start is compared, because the rest gives the cause in words this test does not fix.
  EXPECT_TRUE(message.starts_with((dir / "out/data.txt").string() + ": cannot be put in place: ")) << message;
  // Only the blocking folder remains: the other outputs were not put in place either, and no
  // temporary file is left.
  EXPECT_EQ(filesIn(dir / "out"), (std::set<std::string>{"data.txt"}));
}

// The input's directory is dropped, then a .gz ending, then one more extension:
// "data/retail.dat.gz" gives "retail", while "a.b.c.txt" loses only ".txt". The result is a
// relative path, so it does not lie beside the input.
TEST(Import, DefaultFolderIsNamedAfterTheInput) {
  const std::pair<const char*, const char*> cases[] = {
      {"groceries.csv", "groceries"}, {"data/retail.dat.gz", "retail"}, {"/x/kosarak.gz", "kosarak"},
      {"baskets", "baskets"},         {"a.b.c.txt", "a.b.c"},
  };
  for (const auto& [input, folder] : cases) EXPECT_EQ(defaultOutDir(input), fs::path(folder)) << input;
}

}  // namespace
}  // namespace skarnel::tools
