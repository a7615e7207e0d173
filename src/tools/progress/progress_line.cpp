/*
 * Formats the progress of a run or a sweep as one line of text and keeps that line current on a
 * terminal. A per-batch callback asks the Line whether a redraw is due, builds the text and hands
 * it to show, which overwrites the old text in place. Line remembers how many characters stand on
 * the terminal, so that a shorter text or a clear can blank what is left over.
 */
#include "tools/progress/progress_line.h"

#include <sys/ioctl.h>
#include <unistd.h>
#include "engine/base/process_usage.h"

#include <cmath>
#include <string_view>

namespace skarnel::progress {

namespace {

// Shortest pause between two redraws.
constexpr std::chrono::milliseconds kRedrawPause{100};
// Width assumed when the terminal does not say.
constexpr size_t kDefaultWidth = 80;

// Columns of the terminal on `stream`, less one so the cursor never wraps.
size_t usableWidth(std::FILE* stream) {
  winsize size{};
  // A failed query or a width below 2 falls back to 79 columns, so the subtraction below leaves at
  // least 1.
  if (ioctl(fileno(stream), TIOCGWINSZ, &size) != 0 || size.ws_col < 2) return kDefaultWidth - 1;
  return size_t{size.ws_col} - 1;
}

// 41000 -> "41,000".
std::string grouped(uint64_t value) {
  const std::string digits = std::to_string(value);
  std::string text;
  for (size_t i = 0; i < digits.size(); ++i) {
    // A comma goes in wherever the digits still to come are a multiple of three: for 41000 that is
    // at i = 2, with three left.
    if (i > 0 && (digits.size() - i) % 3 == 0) text.push_back(',');
    text.push_back(digits[i]);
  }
  return text;
}

std::string twoDigits(int64_t value) {
  char text[24];
  std::snprintf(text, sizeof text, "%02lld", static_cast<long long>(value));
  return text;
}

// Estimated seconds left when `done` of `total` took `elapsed`.
double timeLeft(double elapsed, int64_t done, int64_t total) {
  // Without a finished unit there is no pace to go by; clockText shows the negative value as "-".
  if (done <= 0) return -1;
  // 3 of 8 done in 12 s is 4 s each, so the remaining 5 need 20 s.
  return elapsed / static_cast<double>(done) * static_cast<double>(total - done);
}

}  // namespace

bool wanted(Mode mode, std::FILE* stream, bool outputIsBusy) {
  if (mode != Mode::Auto) return mode == Mode::On;
  if (isatty(fileno(stream)) == 0) return false;
  // A busy standard output rules the display out only when it is itself a terminal; redirected to
  // a file it cannot disturb the line.
  return !outputIsBusy || isatty(STDOUT_FILENO) == 0;
}

std::string clockText(double seconds) {
  if (!std::isfinite(seconds) || seconds < 0) return "-";
  const auto whole = static_cast<int64_t>(seconds);
  // Fractions of a second are dropped. 3723 s gives 1 hour, 62 % 60 = 2 minutes and 3 seconds,
  // shown as "1:02:03".
  const int64_t hours = whole / 3600, minutes = whole / 60 % 60, secs = whole % 60;
  if (hours > 0) return std::to_string(hours) + ":" + twoDigits(minutes) + ":" + twoDigits(secs);
  return std::to_string(minutes) + ":" + twoDigits(secs);
}

std::string bytesText(uint64_t bytes) {
  static constexpr std::string_view kUnits[] = {"KB", "MB", "GB", "TB"};
  // The scale starts at KB, so 47500000 bytes become 46386.7 KB and, after one more division,
  // "45.3 MB".
  double value = static_cast<double>(bytes) / 1024;
  size_t unit = 0;
  while (value >= 1024 && unit + 1 < std::size(kUnits)) {
    value /= 1024;
    ++unit;
  }
  char text[32];
  std::snprintf(text, sizeof text, unit == 0 ? "%.0f %s" : "%.1f %s", value, kUnits[unit].data());
  return text;
}

std::string batchLine(const BatchProgress& p, uint64_t peakBytes) {
  // A zero time gives rate 0, which avoids a division by zero and the cast of an infinite value to
  // an integer.
  const double rate = p.wallSeconds > 0 ? static_cast<double>(p.transactions) / p.wallSeconds : 0;
  std::string line = "batch " + std::to_string(p.batch) + " of " + std::to_string(p.batches) + " | " +
                     grouped(static_cast<uint64_t>(rate)) + " tx/s | elapsed " + clockText(p.wallSeconds);
  line += p.batch >= p.batches ? " | mining the final window"
                               : " | left " + clockText(timeLeft(p.wallSeconds, p.batch, p.batches));
  return line + " | peak " + bytesText(peakBytes);
}

std::string sweepLine(const SweepProgress& p, uint64_t peakRunBytes) {
  std::vector<std::string> parts = {"sweep: " + std::to_string(p.done) + "/" + std::to_string(p.total) + " done"};
  if (p.failed > 0) parts.push_back(", " + std::to_string(p.failed) + " failed");
  parts.push_back(", " + std::to_string(p.running) + " running");
  parts.push_back(" | " + clockText(p.wallSeconds) + " so far");
  parts.push_back(", " + clockText(timeLeft(p.wallSeconds, p.done, p.total)) + " left");
  if (peakRunBytes > 0) parts.push_back(" | peak " + bytesText(peakRunBytes) + "/run");
  std::string line;
  for (const std::string& part : parts) {
    // Stops at the first part that does not fit, even if a later, shorter one would, so the line
    // is a prefix of the full text.
    if (line.size() + part.size() > kSweepLineWidth) break;
    line += part;
  }
  return line;
}

Line::Line(std::FILE* stream) : stream_(stream) {}

Line::~Line() { clear(); }

bool Line::due() const { return active() && (!drawn_ || std::chrono::steady_clock::now() - last_ >= kRedrawPause); }

void Line::show(const std::string& text) {
  if (!active()) return;
  const std::string cut = text.substr(0, usableWidth(stream_));
  const size_t blanks = shown_ > cut.size() ? shown_ - cut.size() : 0;
  // The blanks wipe the tail of a longer old text: 60 characters replaced by 50 need 10 blanks.
  std::fprintf(stream_, "\r%s%*s", cut.c_str(), static_cast<int>(blanks), "");
  // Writing the text again brings the cursor back to its end, after the blanks had moved it
  // further right.
  if (blanks > 0) std::fprintf(stream_, "\r%s", cut.c_str());
  std::fflush(stream_);
  shown_ = cut.size();
  drawn_ = true;
  last_ = std::chrono::steady_clock::now();
}

void Line::clear() {
  if (!active() || shown_ == 0) return;
  std::fprintf(stream_, "\r%*s\r", static_cast<int>(shown_), "");
  std::fflush(stream_);
  // drawn_ and last_ stay as they are, so a redraw after a clear still waits out the pause.
  shown_ = 0;
}

std::function<void(const BatchProgress&)> batchDrawer(Line& line) {
  // An empty function lets a caller that tests its callback skip the call altogether.
  if (!line.active()) return {};
  return [&line](const BatchProgress& p) {
    // The last batch is drawn regardless of the pause; otherwise the notice about the final window
    // could be missed.
    if (line.due() || p.batch >= p.batches) line.show(batchLine(p, static_cast<uint64_t>(peakMemoryBytes())));
  };
}

}  // namespace skarnel::progress
