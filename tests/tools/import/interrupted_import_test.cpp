// An import stopped after any of its steps (each file written, each rename)
// as a kill would stop it: the folder holds the old import whole, the new one
// whole, or files that a run refuses with one line.
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/files.h"
#include "support/test_util.h"
#include "tools/import/import.h"
#include "tools/run_inputs.h"

namespace skarnel::tools {
namespace {

namespace fs = std::filesystem;

// Two data sets of other items and other shapes: a mix of their files would
// run, with the names of the wrong items, unless it is refused.
const std::string kOld = "a b\nb c\nc a\n";
const std::string kNew = "p q r\nq r\nr p\ns p\nq s\n";
constexpr int kSteps = 8;  // four files written, four renames

struct Folder {
  std::string data, items, config;
  bool operator==(const Folder&) const = default;
};

Folder folderOf(const e2e::TempDir& dir) {
  return {dir.read("out/data.txt"), dir.read("out/items.txt"), dir.read("out/configSample.txt")};
}

ImportOptions optionsFor(const e2e::TempDir& dir, const std::string& input) {
  ImportOptions options;
  options.input = (dir / input).string();
  options.outDir = dir / "out";
  return options;
}

// Runs the import of `input` in a child process that ends abruptly (no
// destructor, no clean-up) right after step `stopAfter`.
void importKilledAfter(const e2e::TempDir& dir, const std::string& input, int stopAfter) {
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    int steps = 0;
    ImportOptions options = optionsFor(dir, input);
    options.afterStep = [&steps, stopAfter] {
      if (++steps == stopAfter) ::_exit(0);
    };
    try {
      importDataset(options);
    } catch (...) {
      ::_exit(2);
    }
    ::_exit(3);  // every step ran: stopAfter was too large
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0) << "step " << stopAfter;
}

// The run's start-up on the folder: "" when it would run, its line otherwise.
std::string runRefusal(const e2e::TempDir& dir) {
  RunRequest request;
  request.configFile = (dir / "out/configSample.txt").string();
  const auto [message, status] = testing::failureOf([&] { prepareRun(request); });
  return status == -1 ? "" : message;
}

TEST(InterruptedImport, LeavesTheOldImportTheNewOneOrFilesARunRefuses) {
  for (const bool oldHasCheck : {true, false}) {  // false: a folder of an import that wrote no check
    for (int stop = 1; stop <= kSteps; ++stop) {
      SCOPED_TRACE("check before: " + std::to_string(oldHasCheck) + ", stopped after step " + std::to_string(stop));
      e2e::TempDir dir;
      dir.write("old.txt", kOld);
      dir.write("new.txt", kNew);
      importDataset(optionsFor(dir, "old.txt"));
      if (!oldHasCheck) fs::remove(dir / "out/import-check.txt");
      const Folder before = folderOf(dir);
      importKilledAfter(dir, "new.txt", stop);
      const Folder after = folderOf(dir);
      const std::string refusal = runRefusal(dir);
      if (refusal.empty()) {
        EXPECT_TRUE(after == before || stop == kSteps) << "a mixed folder runs";
        if (stop == kSteps) {
          importDataset(optionsFor(dir, "new.txt"));
          EXPECT_TRUE(after == folderOf(dir)) << "the whole new import";
        }
      } else {
        EXPECT_EQ(refusal.find('\n'), refusal.size() - 1) << refusal;
        EXPECT_NE(refusal.find("import again, or delete "), std::string::npos) << refusal;
      }
      // Writing alone changes nothing a run reads.
      if (stop <= 4) {
        EXPECT_TRUE(after == before);
        EXPECT_EQ(refusal, "");
      } else if (stop < kSteps) {
        EXPECT_NE(refusal, "") << "some files are new, some old";
      }
    }
  }
}

}  // namespace
}  // namespace skarnel::tools
