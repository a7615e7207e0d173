// The binary against the faults a careful user runs into: outputs on a full
// device, a data file that the run would overwrite, values that make the
// bounds meaningless, files that cannot be read, an endless data file and an
// output file that cannot be created. Each ends with one line and status 1,
// and leaves the data file as it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/e2e_util.h"

namespace skarnel {
namespace {

namespace fs = std::filesystem;
using e2e::RunResult;
using e2e::TempDir;

const std::string kReading = "Reading the config...\n";
const std::string kStarted = kReading + "Testing...\n";
const std::string kFull = "/dev/full";  // every write fails: no space left

struct Row {
  std::string name;
  e2e::TokenChanges changes;                    // of the small valid run's tokens
  std::function<void(const TempDir&)> prepare;  // before the run; may be empty
  std::string stdoutTo;                         // "" = captured
  std::string dataName = "data.txt";            // where the data is written
  std::string out;                              // standard output; "" = a finished run's (checked by its start and end)
  std::string err;                              // standard error
  int status = 1;
};

void linkToFull(const TempDir& dir, const std::string& name) { fs::create_symlink(kFull, dir / name); }

std::string dataFileNames(const std::string& dataFile, const std::string& what) {
  return kReading + "configSample.txt: dataFile " + dataFile + " names " + what +
         ", which the run creates empty: the data would be lost\n";
}

std::string escapedZeros() {
  std::string zeros;
  for (int i = 0; i < 20; ++i) zeros += "\\x00";
  return zeros;
}

std::vector<Row> faults() {
  const std::string fullDevice = ": write failed: No space left on device\n";
  const std::string config = "configSample.txt: ";
  return {
      {"all outputs healthy", {}, {}, "", "data.txt", "", "", 0},
      {"debug.txt on /dev/full",
       {},
       [](const TempDir& d) { linkToFull(d, "debug.txt"); },
       "",
       "data.txt",
       "-",
       "debug.txt" + fullDevice},
      {"time.txt on /dev/full",
       {},
       [](const TempDir& d) { linkToFull(d, "time.txt"); },
       "",
       "data.txt",
       "-",
       "time.txt" + fullDevice},
      {"standard output on /dev/full", {}, {}, kFull, "data.txt", "-", "standard output" + fullDevice},
      {"dataFile debug.txt",
       {{7, "debug.txt"}},
       {},
       "",
       "debug.txt",
       dataFileNames("debug.txt", "the log debug.txt"),
       ""},
      {"dataFile time.txt",
       {{7, "time.txt"}},
       {},
       "",
       "time.txt",
       dataFileNames("time.txt", "the time file time.txt"),
       ""},
      {"dataFile ./debug.txt",
       {{7, "./debug.txt"}},
       {},
       "",
       "debug.txt",
       dataFileNames("./debug.txt", "the log debug.txt"),
       ""},
      {"dataFile a hard link to time.txt",
       {{7, "link.txt"}},
       [](const TempDir& d) { fs::create_hard_link(d / "link.txt", d / "time.txt"); },
       "",
       "link.txt",
       dataFileNames("link.txt", "the time file time.txt"),
       ""},
      {"sigma 2", {{13, "2"}}, {}, "", "data.txt", kReading + config + "sigma must be below 2, got 2\n", ""},
      {"sigma 3", {{13, "3"}}, {}, "", "data.txt", kReading + config + "sigma must be below 2, got 3\n", ""},
      {"sigma inf", {{13, "inf"}}, {}, "", "data.txt", kReading + config + "sigma must be below 2, got inf\n", ""},
      {"sigma 1e40",
       {{13, "1e40"}},
       {},
       "",
       "data.txt",
       kReading + config + "token 13 (sigma) is out of range: '1e40'\n",
       ""},
      {"data file a directory",
       {{7, "folder"}},
       [](const TempDir& d) { fs::create_directory(d / "folder"); },
       "",
       "data.txt",
       kStarted + "folder: cannot be read: Is a directory\n",
       ""},
      {"configuration a directory",
       {},
       [](const TempDir& d) {
         fs::remove(d / "configSample.txt");
         fs::create_directory(d / "configSample.txt");
       },
       "",
       "data.txt",
       kReading + config + "cannot be read: Is a directory\n",
       ""},
      {"/dev/zero as data",
       {{7, "/dev/zero"}},
       {},
       "",
       "data.txt",
       kStarted + "/dev/zero: transaction 0: a token longer than 64 characters: '" + escapedZeros() + "...'\n",
       ""},
      {"a NUL inside a configuration token",
       {{1, std::string("3\0xyz", 5)}},
       {},
       "",
       "data.txt",
       kReading + config + "token 1 (N) is not an integer: '3\\x00xyz'\n",
       ""},
      {"outFile in a missing folder",
       {{9, "missing/out.txt"}},
       {},
       "",
       "data.txt",
       kReading + config + "outFile missing/out.txt (the output file) cannot be created: No such file or directory\n",
       ""},
  };
}

TEST(Faults, EachEndsWithOneLineAndLeavesTheDataAsItWas) {
  for (const Row& row : faults()) {
    SCOPED_TRACE(row.name);
    TempDir dir;
    dir.write("configSample.txt", e2e::configText(e2e::withTokens(e2e::eightTransactionTokens(), row.changes)));
    dir.write(row.dataName, e2e::kEightTransactions);
    if (row.prepare) row.prepare(dir);

    const RunResult r = e2e::run(dir.path(), {.captureErr = true, .stdoutTo = row.stdoutTo});
    EXPECT_EQ(r.status, row.status);
    EXPECT_EQ(r.err, row.err);
    EXPECT_EQ(dir.read(row.dataName), e2e::kEightTransactions);
    if (row.out.empty()) {  // a finished run
      EXPECT_EQ(e2e::firstLines(r.out, 2), kStarted);
      EXPECT_NE(r.out.find("Final Result"), std::string::npos);
      EXPECT_NE(dir.read("debug.txt").find("Final Result"), std::string::npos);
    } else if (row.out != "-") {  // "-": the run's output up to the failure, not compared
      EXPECT_EQ(r.out, row.out);
      const bool atStartUp = !row.out.starts_with(kStarted);
      if (atStartUp && row.dataName != "debug.txt") {
        EXPECT_FALSE(dir.exists("debug.txt")) << "no file is created";
      }
    }
  }
}

}  // namespace
}  // namespace skarnel
