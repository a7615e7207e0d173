// The stream's lines: a snapshot and the end line, as text.
#include "tools/stream/snapshot_json.h"

#include <gtest/gtest.h>

#include <string>

namespace skarnel::tools {
namespace {

// The window covers transactions 10 to 29 of the 30 read. Nearly all the figures differ, so a
// value written under the wrong key shows up in the text.
Snapshot twoSizes() {
  Snapshot s;
  s.batches = 3;
  s.transactions = 30;
  s.windowFirst = 10;
  s.windowCount = 20;
  s.transactionsPerSecond = 1500.5;
  s.peakMemoryBytes = 4096;
  EntryArray one;
  one.push_back({.items = {2}, .count = 18, .size = 1});
  one.push_back({.items = {0}, .count = 11, .size = 1});
  EntryArray two;
  two.push_back({.items = {0, 2}, .count = 9, .size = 2});
  // In the order of the JSON keys: size, n0, entries stored, top itemsets.
  s.sizes = {{1, 20, 7, one}, {2, 25, 4, two}};
  return s;
}

TEST(SnapshotJson, ASnapshotIsOneLineInTheDocumentedShape) {
  const std::string head =
      R"({"batch":3,"transactions":30,"window":{"first":10,"count":20},"transactions_per_s":1500.5,)"
      R"("peak_memory_bytes":4096,"sizes":[)";
  // With null names the names key is left out of every itemset. The line break is part of the
  // returned text.
  EXPECT_EQ(snapshotLine(twoSizes(), nullptr),
            head + R"({"size":1,"n0":20,"entries_stored":7,"top":[{"items":[2],"count":18},{"items":[0],"count":11}]},)"
                   R"({"size":2,"n0":25,"entries_stored":4,"top":[{"items":[0,2],"count":9}]}]})"
                   "\n");
  // Looked up by item id, so {0, 2} takes the first and third. The comma needs no escape in JSON,
  // the inner quotes do.
  const ItemNames names = {"milk, whole", "bread", "say \"cheese\""};
  const std::string named = snapshotLine(twoSizes(), &names);
  EXPECT_NE(named.find(R"({"items":[0,2],"names":["milk, whole","say \"cheese\""],"count":9})"), std::string::npos)
      << named;
}

TEST(SnapshotJson, TheEndLineSaysWhyAndCountsTheDropped) {
  EXPECT_EQ(endLine({EndReason::kSignal, 4, 4123, 123}),
            "{\"end\":\"signal\",\"batches\":4,\"transactions\":4123,\"dropped\":123}\n");
  // Zero counts are written out, so the end line has the same keys for a run that read nothing.
  EXPECT_EQ(endLine({EndReason::kInput, 0, 0, 0}),
            "{\"end\":\"input\",\"batches\":0,\"transactions\":0,\"dropped\":0}\n");
}

}  // namespace
}  // namespace skarnel::tools
