/*
 * Drives the outputs and the log on top of them, with memory buffers where text is compared and an
 * always-full device where a write must fail. A FileOutput writes through a buffered stream, so an
 * error may show only at a later write, flush or close, and it arrives as a RunError. Log formats
 * a fragment, passes it to one or both outputs and lets their errors through.
 */
#include "engine/base/output.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/base/errors.h"
#include "engine/base/log.h"
#include "support/files.h"
#include "support/test_util.h"

namespace skarnel {
namespace {

using e2e::TempDir;

constexpr const char* kFull = "/dev/full";  // every write fails: no space left

// The RunError of `call`, which must throw one.
template <typename Call>
RunError errorOf(Call call) {
  try {
    call();
  } catch (const RunError& e) {
    return e;
  }
  ADD_FAILURE() << "no failure";
  // Status -1 and an empty message match none of the expected values, so the caller's own
  // comparisons fail too instead of stopping the test here.
  return RunError("", -1);
}

TEST(Output, PrintFormatsAsPrintfDoes) {
  BufferOutput out;
  out.print("%d|%f|%.4f|%.6f|%s|%lld", -7, 0.1, 2.0 / 3, 0.017308, "x", 1LL << 40);
  const std::string first = "-7|0.100000|0.6667|0.017308|x|1099511627776";
  EXPECT_EQ(out.text(), first);
  const std::string longLine(5000, 'a');  // beyond the first buffer
  out.print("%s.", longLine.c_str());
  EXPECT_EQ(out.text(), first + longLine + ".");
}

TEST(Output, FileOutputWritesAndClosesChecked) {
  TempDir dir;
  FileOutput file((dir / "a.txt").string());
  file.write("one ");
  file.print("%d\n", 2);
  // The text may still sit in the stream's buffer, so the file is closed before it is read back.
  file.close();
  EXPECT_EQ(dir.read("a.txt"), "one 2\n");
}

TEST(Output, FileOutputThatCannotBeCreated) {
  TempDir dir;
  const std::string path = (dir / "missing/a.txt").string();
  EXPECT_EQ(testing::failureOf([&] { FileOutput f(path); }),
            std::make_pair(path + ": cannot be created: No such file or directory\n", 1));
  // A message given by the caller replaces the whole default text, path and system reason
  // included.
  EXPECT_EQ(testing::failureOf([&] { FileOutput f(path, "own message\n"); }),
            std::make_pair(std::string("own message\n"), 1));
}

// A full device fails at the write that fills the stream's buffer, or at the
// flush or close that hands the rest over: each names the file, on standard error.
TEST(Output, AFullDeviceFailsAtTheWriteFlushOrClose) {
  struct Row {
    const char* what;
    size_t bytes;  // written before the step
    void (*step)(FileOutput&);
  } rows[] = {
      {"write", 1 << 20, [](FileOutput& f) { f.write("x"); }},
      {"flush", 10, [](FileOutput& f) { f.flush(); }},
      {"close", 10, [](FileOutput& f) { f.close(); }},
  };
  for (const Row& row : rows) {
    FileOutput full(kFull);
    const RunError e = errorOf([&] {
      const std::string chunk(row.bytes, 'x');
      // The 1 << 20 bytes of the first row overflow a usual stream buffer, so this write can throw
      // before the step runs; 10 bytes wait there for the flush or close.
      full.write(chunk);
      row.step(full);
    });
    EXPECT_EQ(e.message(), std::string(kFull) + ": write failed: No space left on device\n") << row.what;
    EXPECT_EQ(e.status(), 1) << row.what;
    EXPECT_EQ(e.channel(), Channel::standardError) << row.what;
    EXPECT_NO_THROW(full.close()) << row.what << ": the failure was reported once";
  }
}

TEST(Output, BufferCollectsAndMovesInOrder) {
  BufferOutput batch;
  batch.write("a");
  batch.print("%d", 1);
  BufferOutput out;
  out.write("0");
  batch.moveTo(out);
  EXPECT_EQ(out.text(), "0a1");
  EXPECT_EQ(batch.text(), "");
}

TEST(Output, LogWritesOneFragmentToEachOutput) {
  BufferOutput out;
  BufferOutput debug;
  Log log(out, &debug);
  log.out("o%d ", 1);
  log.debug("d%.4f ", 0.5);
  log.both("b%s\n", "!");
  EXPECT_EQ(out.text(), "o1 b!\n");
  EXPECT_EQ(debug.text(), "d0.5000 b!\n");
  // Without a debug output, debug() drops its text and both() writes to the first output alone.
  Log noDebug(out, nullptr);
  noDebug.debug("dropped");
  noDebug.both("kept");
  EXPECT_EQ(out.text(), "o1 b!\nkept");
}

TEST(Output, LogPassesAFailedWriteOn) {
  FileOutput full(kFull);
  BufferOutput out;
  Log log(out, &full);
  const std::string line(1 << 16, 'x');
  const RunError e = errorOf([&] { log.both("%s\n", line.c_str()); });
  EXPECT_EQ(e.message(), std::string(kFull) + ": write failed: No space left on device\n");
}

}  // namespace
}  // namespace skarnel
