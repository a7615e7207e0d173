// The faults a hostile or unlucky user meets, as one table over the binary:
// each row sets a folder up and runs the program from a shell, and says what
// the sound answer is (a command in a name never runs, a file the run did not
// make is never replaced, every failure is one line and a status, a pipe is
// read as a stream). SKARNEL_E2E_BINARY runs the table against another build.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "support/e2e_util.h"

namespace skarnel {
namespace {

using e2e::RunResult;
using e2e::TempDir;

std::string binary() {
  // A variable that is set but empty still counts as set, since getenv returns null only for an
  // unset one.
  const char* other = std::getenv("SKARNEL_E2E_BINARY");
  return other != nullptr ? other : SKARNEL_BINARY;
}

// The shipped example (mushroom) in a folder: configSample.txt and mushroom.txt.
const std::string kExample = "cp " + e2e::detail::shellQuoted(SKARNEL_EXAMPLES) + "/configSample.txt " +
                             e2e::detail::shellQuoted(SKARNEL_EXAMPLES) + "/mushroom.txt . && ";
// A small recorded run's record.
const std::string kRecord =
    "cp " + e2e::detail::shellQuoted(std::string(SKARNEL_FIXTURES) + "/records/small.json") + " r.json && ";

struct Row {
  // The check sees what the script leaves on standard output, so a row that expects a message from
  // standard error has to redirect it with 2>&1 in its script.
  const char* name;
  std::string script;  // run in an empty folder with $SK the program; its output is checked
  std::function<void(const RunResult&, const TempDir&)> check;
  bool underSanitizers = true;  // false: address-space limits mean nothing there
};

// Exactly one line of text.
void expectOneLine(const std::string& text) {
  // The emptiness check is needed: for an empty text, size() - 1 wraps around to npos, which is
  // also what find returns, so the comparison below would pass. For other texts the first newline
  // must be the last character, which rules out both a second line and a missing line end.
  EXPECT_FALSE(text.empty());
  EXPECT_EQ(text.find('\n'), text.size() - 1) << text;
}

void expectOneLineFailure(const RunResult& r, int status = 1) {
  EXPECT_EQ(r.status, status) << r.out;
  expectOneLine(r.out);
}

const std::vector<Row>& rows() {
  static const std::vector<Row> table = {
      {"a data file's name holding a command is shown in a plot, never run",
       kExample + "mv mushroom.txt 'd`touch${IFS}X`.txt' && $SK sweep -c configSample.txt --set "
                  "'dataFile=d`touch${IFS}X`.txt' "
                  "--set R=500,1000 --set noOfTransRead=4000 -o out 2>&1",
       [](const RunResult& r, const TempDir& dir) {
         // The name uses ${IFS} in place of a space, and the single quotes keep the row's own
         // shell from expanding it. A file X can therefore appear only if something started by the
         // sweep ran the name as a command.
         EXPECT_EQ(r.status, 0) << r.out;
         EXPECT_FALSE(dir.exists("X"));
       }},
      {"a swept value holding a command is shown, never run",
       kExample + "$SK sweep -c configSample.txt --set 'treeFile=a`touch X`,b$(touch Y)' --set noOfTransRead=1600 "
                  "--set R=800 -o out 2>&1",
       [](const RunResult& r, const TempDir& dir) {
         EXPECT_EQ(r.status, 0) << r.out;
         // The value carries both forms of command substitution, backquotes for X and $(...) for
         // Y, so either file would show that one of them was run.
         EXPECT_FALSE(dir.exists("X") || dir.exists("Y"));
       }},
      {"outFile naming the item names is refused, the names kept",
       kExample + "for i in $(seq 0 118); do printf '%d\\tn%d\\n' $i $i; done > items.txt && "
                  "$SK run --set outFile=items.txt; echo; wc -l < items.txt",
       [](const RunResult& r, const TempDir&) {
         EXPECT_NE(r.out.find("items.txt"), std::string::npos) << r.out;
         // seq 0 118 writes 119 lines, and the same count afterwards shows that the names were not
         // emptied. The echo in the script puts the count on a line of its own even if the
         // program's message lacks a line end. The status is that of wc, so it is not checked.
         EXPECT_TRUE(r.out.ends_with("\n119\n")) << r.out;
         EXPECT_EQ(r.out.find("Final Result"), std::string::npos) << r.out;
       }},
      {"a record naming the log is refused before the run", kExample + "$SK run --json debug.txt 2>&1",
       [](const RunResult& r, const TempDir& dir) {
         EXPECT_EQ(r.status, 1);
         EXPECT_TRUE(r.out.starts_with("Reading the config...\n--json: debug.txt names the log")) << r.out;
         // The log may exist, but it must not begin with the brace that opens a JSON record.
         EXPECT_FALSE(dir.exists("debug.txt") && dir.read("debug.txt").starts_with("{"));
       }},
      {"a data file that cannot be opened ends with status 1", kExample + "rm mushroom.txt && $SK",
       [](const RunResult& r, const TempDir&) {
         EXPECT_EQ(r.status, 1);
         EXPECT_TRUE(r.out.ends_with("File mushroom.txt cannot be opened!\n")) << r.out;
       }},
      {"a named pipe as the data file is read as a stream",
       kExample + "mv mushroom.txt m.txt && mkfifo mushroom.txt && (cat m.txt > mushroom.txt &) && timeout 60 $SK",
       [](const RunResult& r, const TempDir&) {
         // Opening a pipe for writing blocks until a reader opens it, so cat has to run in the
         // background. If the program stalls, timeout ends it with a nonzero status and the row
         // fails instead of hanging.
         EXPECT_EQ(r.status, 0) << r.out;
         EXPECT_NE(r.out.find("Final Result"), std::string::npos);
       }},
      {"a second run in a folder in use is refused, naming the folder",
       kExample + "(flock . sleep 3 &) && sleep 0.5 && $SK run 2>&1",
       [](const RunResult& r, const TempDir&) {
         // flock holds a lock on the folder for 3 seconds in the background, standing in for a
         // first run. The half-second sleep gives it time to take the lock before the program
         // starts.
         EXPECT_NE(r.status, 0);
         EXPECT_EQ(r.out.find("Final Result"), std::string::npos) << r.out;
       }},
      {"all cores under an address-space limit give the run of one core",
       kExample + "(ulimit -v 204800 && $SK run -j 0 > all.txt; echo $?) && $SK run -j 1 > one.txt && "
                  "diff <(grep -v time all.txt) <(grep -v time one.txt) && echo same",
       [](const RunResult& r, const TempDir&) { EXPECT_EQ(r.out, "0\nsame\n"); }, false},
      {"a number out of range in a record is one line",
       kRecord + "sed -i 's/\"n0\": [0-9]*/\"n0\": 1e400/' r.json && $SK report r.json 2>&1",
       [](const RunResult& r, const TempDir&) { expectOneLineFailure(r); }},
      {"a record nested 100,000 deep is one line",
       kRecord + "python3 -c 'import re; s = open(\"r.json\").read(); "
                 "open(\"r.json\", \"w\").write(re.sub(\"\\\"n0\\\": [0-9]+\", \"\\\"n0\\\": \" + \"[\" * 100000 + "
                 "\"]\" * 100000, s, count=1))' && $SK report r.json --csv 2>&1",
       [](const RunResult& r, const TempDir&) { expectOneLineFailure(r); }},
      {"a huge n0 in a record is refused, not printed wrapped",
       kRecord + "sed -i 's/\"n0\": [0-9]*/\"n0\": 1e300/' r.json && $SK report r.json 2>&1",
       [](const RunResult& r, const TempDir&) {
         expectOneLineFailure(r);
         // This is the smallest 64-bit signed integer, a typical result of forcing a value as
         // large as 1e300 into that type.
         EXPECT_EQ(r.out.find("-9223372036854775808"), std::string::npos) << r.out;
       }},
      {"bytes after a gzip member that are not gzip are an error",
       "printf '1 2\\n3 4\\n' | gzip > in.gz && printf 'junk' >> in.gz && $SK import in.gz -o out 2>&1",
       [](const RunResult& r, const TempDir&) { expectOneLineFailure(r); }},
      {"an spmf name ending in CR loses the CR",
       "printf '@ITEM=1=a\\r\\r\\n@ITEM=2=b\\r\\n1 2\\n' > in.spmf && $SK import in.spmf --format spmf -o out > "
       "/dev/null 2>&1; cat out/items.txt | od -c | grep -c '\\\\r'",
       [](const RunResult& r, const TempDir& dir) {
         // od -c prints a carriage return as \r, so the 0 from grep -c means that no line holds
         // one. grep exits with status 1 when it counts nothing, which is why the status is not
         // compared.
         EXPECT_EQ(r.out, "0\n");
         // Without this check a failed import would pass too, since a missing items.txt also gives
         // a count of 0.
         EXPECT_TRUE(dir.exists("out/items.txt"));
       }},
      {"a control byte from the data is shown escaped",
       "printf 'a,b,c\\033[2J\\n1,2,3\\n' > in.csv && $SK import in.csv -o out 2>&1",
       [](const RunResult& r, const TempDir&) {
         expectOneLineFailure(r);
         // Octal 033 is the escape character that printf put into the header line; a raw copy of
         // it in the message would reach the terminal as a control sequence.
         EXPECT_EQ(r.out.find('\033'), std::string::npos) << r.out;
       }},
      {"a grid of a million runs is refused before anything is made",
       kExample + "timeout 30 $SK sweep -c configSample.txt --set N=1,2,3,4,5,6,7,8,9,10 --set D=1,2,3,4,5,6,7,8,9,10 "
                  "--set R=1,2,3,4,5,6,7,8,9,10 --set noOfBatch=1,2,3,4,5,6,7,8,9,10 "
                  "--set sigma=1,2,3,4,5,6,7,8,9,10 --set maxTransSize=1,2,3,4,5,6,7,8,9,10 -o out 2>&1",
       [](const RunResult& r, const TempDir& dir) {
         // Six options with ten values each make 10^6 combinations. Status 2 also tells a refusal
         // from a run stopped by timeout, which would give 124.
         EXPECT_EQ(r.status, 2) << r.out;
         expectOneLine(r.out);
         EXPECT_FALSE(dir.exists("out"));
       }},
  };
  return table;
}

TEST(HostileInputs, EveryRowGetsTheSoundAnswer) {
  for (const Row& row : rows()) {
#ifdef SKARNEL_SANITIZED
    // Leaves out the row that sets ulimit -v, because sanitizers reserve far more address space
    // than such a limit allows.
    if (!row.underSanitizers) continue;
#endif
    SCOPED_TRACE(row.name);
    TempDir dir;
    // The scripts need bash, for instance for the <(...) in the diff row, so the first shell
    // replaces itself with one. SK is not exported; it travels as $0 and is assigned again inside,
    // and the quoting keeps the first shell from expanding $0 itself. Reading from /dev/null means
    // that a program waiting for input meets the end of the file at once.
    const RunResult r = e2e::detail::runShell(
        "cd " + e2e::detail::shellQuoted(dir.path().string()) + " && SK=" + e2e::detail::shellQuoted(binary()) +
        " && " + "exec bash -c " + e2e::detail::shellQuoted("SK=\"$0\"; " + row.script) + " \"$SK\" </dev/null");
    row.check(r, dir);
  }
}

}  // namespace
}  // namespace skarnel
