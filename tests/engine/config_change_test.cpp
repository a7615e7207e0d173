// The configuration edited while the run goes on: every miner run re-reads
// tokens 1-9, and a value that differs from start-up ends the run before the
// miner empties any file. The edit is made from the per-batch hook.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/base/errors.h"
#include "engine/base/output.h"
#include "engine/config.h"
#include "engine/stream/run_driver.h"
#include "support/config_text.h"
#include "support/files.h"
#include "support/test_util.h"

namespace skarnel {
namespace {

using e2e::TempDir;
using testing::InDirectory;

// 60 transactions over 6 items; the run reads 40 in batches of 10.
std::string dataText() {
  std::string text;
  for (int t = 0; t < 60; ++t)
    text += "3 " + std::to_string(t % 6) + " " + std::to_string((t + 1) % 6) + " " + std::to_string((t + 3) % 6) + "\n";
  return text;
}

std::vector<std::string> tokens() {
  return {"2", "2", "0.01", "6", "60", "0.5", "data.txt", "tree.txt", "out.txt", "1", "3", "40", "0.1", "10", "2"};
}

struct Edit {
  size_t token;      // 1-based
  std::string text;  // its new text
  int64_t afterBatch;
  std::string fault;  // "" = the run finishes
};

TEST(ConfigChange, AChangedTokenEndsTheRunBeforeTheMinerEmptiesAFile) {
  const std::string changed = " changed during the run: it was ";
  const std::vector<Edit> edits = {
      {9, "data.txt", 1, "token 9 (outFile)" + changed + "'out.txt' at start-up, it is now 'data.txt'"},
      {9, "data.txt", 4, "token 9 (outFile)" + changed + "'out.txt' at start-up, it is now 'data.txt'"},
      {1, "3", 2, "token 1 (N)" + changed + "2 at start-up, it is now 3"},
      {2, "1", 1, "token 2 (expectedK)" + changed + "2 at start-up, it is now 1"},
      {3, "0.02", 1, "token 3 (minSupport)" + changed + "0.01 at start-up, it is now 0.02"},
      {4, "5", 3, "token 4 (numItem)" + changed + "6 at start-up, it is now 5"},
      {5, "59", 1, "token 5 (numTrans)" + changed + "60 at start-up, it is now 59"},
      {6, "0.7", 1, "token 6 (decreaseRate)" + changed + "0.5 at start-up, it is now 0.7"},
      {7, "time.txt", 1, "token 7 (dataFile)" + changed + "'data.txt' at start-up, it is now 'time.txt'"},
      {8, "t.txt", 1, "token 8 (treeFile)" + changed + "'tree.txt' at start-up, it is now 't.txt'"},
      {3, "0.0100", 1, ""},  // the same value written otherwise
      {14, "5", 1, ""},      // tokens 10-15 are read once, at start-up
  };
  for (const Edit& edit : edits) {
    SCOPED_TRACE("token " + std::to_string(edit.token) + " after batch " + std::to_string(edit.afterBatch));
    TempDir dir;
    const InDirectory in(dir.path());
    dir.write("data.txt", dataText());
    dir.write("configSample.txt", e2e::configText(tokens()));
    const Params params = skarnel_input(kConfigFile);
    RunOptions options;
    options.onBatch = [&](const BatchProgress& progress) {
      if (progress.batch != edit.afterBatch) return;
      std::vector<std::string> t = tokens();
      t[edit.token - 1] = edit.text;
      dir.write("configSample.txt", e2e::configText(t));
    };
    BufferOutput out;
    const auto got = testing::failureOf([&] { skarnel_process(params, out, options); });
    EXPECT_EQ(dir.read("data.txt"), dataText());
    if (edit.fault.empty()) {
      EXPECT_EQ(got.second, -1) << got.first;
      continue;
    }
    EXPECT_EQ(got, std::make_pair(std::string(kConfigFile) + ": " + edit.fault + "\n", 1));
    // Batch 4 is the last: the change is found by the reference run.
    EXPECT_EQ(out.text().find("Stream Result") != std::string::npos, edit.afterBatch == 4);
    EXPECT_EQ(out.text().find("BOMO Result"), std::string::npos);
  }
}

}  // namespace
}  // namespace skarnel
