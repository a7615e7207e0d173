// The progress line: its texts, and how it redraws and clears itself.
#include "tools/progress/progress_line.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

namespace skarnel::progress {
namespace {

TEST(ProgressText, Clock) {
  // Fractions of a second are cut, not rounded, and hours appear only when needed: 3723 = 1 * 3600
  // + 2 * 60 + 3. A negative time stands for unknown and shows as "-".
  const struct {
    double seconds;
    const char* text;
  } rows[] = {{0, "0:00"}, {7.9, "0:07"}, {61, "1:01"}, {3599, "59:59"}, {3723, "1:02:03"}, {-1, "-"}};
  for (const auto& row : rows) EXPECT_EQ(clockText(row.seconds), row.text) << row.seconds;
}

TEST(ProgressText, Bytes) {
  const struct {
    uint64_t bytes;
    const char* text;
  } rows[] = {{0, "0 KB"},
              {812 * 1024, "812 KB"},
              {1024 * 1024, "1.0 MB"},
              {47'500'000, "45.3 MB"},
              {uint64_t{3} << 30, "3.0 GB"}};
  for (const auto& row : rows) EXPECT_EQ(bytesText(row.bytes), row.text) << row.bytes;
}

TEST(ProgressText, BatchLine) {
  // 2400 transactions in 2 s make 1,200 a second. Three batches took 2 s, so the other seven need
  // about 4.67 s, cut to 0:04.
  EXPECT_EQ(batchLine({.batch = 3, .batches = 10, .transactions = 2400, .wallSeconds = 2}, 47'500'000),
            "batch 3 of 10 | 1,200 tx/s | elapsed 0:02 | left 0:04 | peak 45.3 MB");
  EXPECT_EQ(batchLine({.batch = 10, .batches = 10, .transactions = 8'000'000, .wallSeconds = 4}, 1024 * 1024),
            "batch 10 of 10 | 2,000,000 tx/s | elapsed 0:04 | mining the final window | peak 1.0 MB");
}

TEST(ProgressText, SweepLine) {
  // With nothing done there is no pace to estimate from, hence "-"; a peak of 0 leaves its part
  // out.
  EXPECT_EQ(sweepLine({.done = 0, .failed = 0, .running = 4, .total = 8, .wallSeconds = 1}, 0),
            "sweep: 0/8 done, 4 running | 0:01 so far, - left");
  // Two done in 10 s is 5 s each, so the remaining 8 - 2 = 6 give 0:30; the failed count does not
  // change the estimate.
  EXPECT_EQ(sweepLine({.done = 2, .failed = 1, .running = 4, .total = 8, .wallSeconds = 10}, 2 * 1024 * 1024),
            "sweep: 2/8 done, 1 failed, 4 running | 0:10 so far, 0:30 left | peak 2.0 MB/run");
  // Long figures: whole parts are left out, never a unit cut off.
  const std::string wide =
      sweepLine({.done = 999999, .failed = 99999, .running = 128, .total = 1000000, .wallSeconds = 3.6e6},
                uint64_t{1023} * 1024 * 1024 * 1024);
  EXPECT_EQ(wide, "sweep: 999999/1000000 done, 99999 failed, 128 running | 1000:00:00 so far");
  EXPECT_LE(wide.size(), kSweepLineWidth);
}

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

// Writing leaves the position at the end of the stream, so it is flushed and rewound before
// reading. The character stays an int until after the EOF test, which keeps EOF distinct from
// every byte.
std::string contents(std::FILE* file) {
  std::fflush(file);
  std::rewind(file);
  std::string text;
  for (int c = std::fgetc(file); c != EOF; c = std::fgetc(file)) text.push_back(static_cast<char>(c));
  return text;
}

TEST(ProgressLine, RedrawsInPlaceAndClears) {
  std::unique_ptr<std::FILE, FileCloser> file(std::tmpfile());
  {
    Line line(file.get());
    EXPECT_TRUE(line.due());
    line.show("batch 1 of 9");
    EXPECT_FALSE(line.due());
    line.show("batch 2");  // shorter: the old tail is blanked
    line.show("batch 10 of 11");
  }  // cleared on the way out
  // "batch 2" is 5 characters shorter than the 12 before it, so 5 blanks cover the old tail and
  // the text is drawn again to put the cursor right behind it. Clearing writes 14 blanks, the
  // length of the last text.
  EXPECT_EQ(contents(file.get()), "\rbatch 1 of 9\rbatch 2     \rbatch 2\rbatch 10 of 11\r              \r");
}

TEST(ProgressLine, CutToTheWidthAndInactiveWithoutStream) {
  std::unique_ptr<std::FILE, FileCloser> file(std::tmpfile());
  Line line(file.get());
  line.show(std::string(300, 'x'));  // a file has no width: 80 columns are assumed
  line.clear();
  line.clear();  // nothing shown: nothing written
  // One column of the 80 stays free: filling the last one can wrap the cursor to the next row,
  // where "\r" no longer reaches the start of the text.
  EXPECT_EQ(contents(file.get()), "\r" + std::string(79, 'x') + "\r" + std::string(79, ' ') + "\r");
  Line none(nullptr);
  EXPECT_FALSE(none.active());
  EXPECT_FALSE(none.due());
  none.show("nowhere");
  EXPECT_FALSE(batchDrawer(none));
}

TEST(ProgressLine, WantedFollowsTheFlagsAndTheTerminal) {
  std::unique_ptr<std::FILE, FileCloser> file(std::tmpfile());
  EXPECT_TRUE(wanted(Mode::On, file.get(), true));
  EXPECT_FALSE(wanted(Mode::Off, file.get(), false));
  EXPECT_FALSE(wanted(Mode::Auto, file.get(), false));  // a file is no terminal
}

}  // namespace
}  // namespace skarnel::progress
