#include "engine/stream/checked_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <span>
#include <utility>

#include "engine/base/errors.h"
#include "engine/base/output.h"

namespace skarnel {

int32_t checkWorkersFor(int64_t bytes, int32_t workers, int64_t chunkBytes) {
  const int64_t chunks = std::max<int64_t>(bytes / chunkBytes + (bytes % chunkBytes != 0 ? 1 : 0), 1);
  return static_cast<int32_t>(std::min<int64_t>(chunks, std::max(workers, 1)));
}

namespace {

// An open file descriptor, closed when it goes.
class Descriptor {
 public:
  explicit Descriptor(const std::string& path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// Bytes a batch's read takes at a time: few enough to come from memory
// that was used before, not from fresh pages.
constexpr size_t kBatchReadBytes = size_t{64} << 10;

// Bytes offset..offset+size-1 of `fd`, fewer where the file ends first;
// false on a read error (errno tells it).
bool readAt(int fd, int64_t offset, int64_t size, std::vector<char>& into) {
  into.resize(static_cast<size_t>(size));
  size_t got = 0;
  while (got < into.size()) {
    const ssize_t n =
        ::pread(fd, into.data() + got, into.size() - got, static_cast<off_t>(offset) + static_cast<off_t>(got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  into.resize(got);
  return true;
}

// Bytes looked at a time for a line break.
constexpr int64_t kLineSearchStep = int64_t{4} << 10;

// The first offset at or after `at` that follows a line break (0 for 0, the
// file's size where no line break follows); nullopt when none comes within
// kMaxLineSearch bytes, or on a read error.
std::optional<int64_t> lineStartFrom(int fd, int64_t at, int64_t size) {
  if (at <= 0) return 0;
  std::vector<char> bytes;
  for (int64_t from = at - 1; from < std::min(size, at - 1 + kMaxLineSearch); from += kLineSearchStep) {
    if (!readAt(fd, from, kLineSearchStep, bytes)) return std::nullopt;
    const auto newline = std::find(bytes.begin(), bytes.end(), '\n');
    if (newline != bytes.end()) return from + (newline - bytes.begin()) + 1;
  }
  if (at - 1 + kMaxLineSearch >= size) return size;
  return std::nullopt;
}

// Parses chunk.begin..chunk.end-1 as if a transaction began there.
void parseChunk(int fd, const std::string& path, int32_t numItem, CheckedFile::Chunk& chunk) {
  std::vector<char> bytes;
  if (!readAt(fd, chunk.begin, chunk.end - chunk.begin, bytes) ||
      static_cast<int64_t>(bytes.size()) != chunk.end - chunk.begin) {
    chunk.stopped = true;
    return;
  }
  TransactionReader reader(std::span<const char>(bytes), path, numItem);
  try {
    while (!reader.atEnd()) {
      if (chunk.count % kTransactionsPerMark == 0)
        chunk.marks.push_back({chunk.begin + static_cast<int64_t>(reader.bytePosition()), reader.longestSoFar()});
      reader.skip(1);
      ++chunk.count;
    }
  } catch (const RunError&) {
    chunk.stopped = true;
  }
  chunk.longest = reader.longestSoFar();
}

// The next chunks from `begin` on, at most `count`, each ending at the first
// line start at or after `chunkBytes` more; false when a line start cannot be
// found.
bool cutChunks(int fd, int64_t begin, int64_t size, int64_t chunkBytes, size_t count,
               std::vector<CheckedFile::Chunk>& into) {
  while (into.size() < count && begin < size) {
    const std::optional<int64_t> end = lineStartFrom(fd, begin + chunkBytes, size);
    if (!end) return false;
    into.push_back({});
    into.back().begin = begin;
    into.back().end = *end;
    begin = *end;
  }
  return true;
}

}  // namespace

CheckedFile::CheckedFile(std::string path, int32_t numItem, int64_t needed, std::vector<Chunk> chunks)
    : path_(std::move(path)), numItem_(numItem), needed_(needed), chunks_(std::move(chunks)) {}

std::optional<CheckedFile> CheckedFile::check(const std::string& path, int32_t numItem, int64_t needed,
                                              WorkerPool* pool, int64_t chunkBytes) {
  const Descriptor file(path);
  struct stat st {};
  if (file.get() < 0 || ::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  const int64_t size = st.st_size;
  const size_t perRound = 2 * static_cast<size_t>(pool != nullptr ? pool->workers() + 1 : 1);
  std::vector<Chunk> joined;
  int64_t total = 0;
  int32_t longest = 0;
  int64_t begin = 0;
  while (total < needed) {
    std::vector<Chunk> round;
    if (begin >= size || !cutChunks(file.get(), begin, size, std::max<int64_t>(chunkBytes, 1), perRound, round))
      return std::nullopt;
    begin = round.back().end;
    forEachIndex(pool, round.size(), [&](size_t k) { parseChunk(file.get(), path, numItem, round[k]); });
    for (Chunk& chunk : round) {
      chunk.first = total;
      chunk.longestBefore = longest;
      const bool reachesNeeded = total + chunk.count >= needed;
      if (chunk.stopped && !reachesNeeded) return std::nullopt;
      total += chunk.count;
      longest = std::max(longest, chunk.longest);
      joined.push_back(std::move(chunk));
      if (reachesNeeded) break;
    }
  }
  return CheckedFile(path, numItem, needed, std::move(joined));
}

std::pair<CheckedFile::Mark, int64_t> CheckedFile::markAtOrBefore(int64_t index) const {
  const auto c = std::partition_point(chunks_.begin(), chunks_.end(),
                                      [&](const Chunk& chunk) { return chunk.first + chunk.count <= index; });
  const int64_t m = (index - c->first) / kTransactionsPerMark;
  Mark mark = c->marks[static_cast<size_t>(m)];
  mark.longestBefore = std::max(mark.longestBefore, c->longestBefore);
  return {mark, c->first + m * kTransactionsPerMark};
}

TransactionBlock CheckedFile::read(int64_t first, int32_t count) const {
  const auto [mark, markIndex] = markAtOrBefore(first);
  FilePtr file(std::fopen(path_.c_str(), "rb"));
  if (!file || ::fseeko(file.get(), static_cast<off_t>(mark.offset), SEEK_SET) != 0)
    throw RunError(path_ + ": cannot be read: " + std::strerror(errno) + "\n", 1);
  TransactionReader reader(std::move(file), path_, numItem_, kBatchReadBytes, markIndex, mark.longestBefore);
  reader.skip(first - markIndex);
  return reader.read(count);
}

TransactionBlock CheckedFile::read(int64_t first, int64_t count, int32_t piece, WorkerPool* pool) const {
  const auto pieces = static_cast<size_t>((count + piece - 1) / piece);
  std::vector<TransactionBlock> read(pieces);
  forEachIndex(pool, pieces, [&](size_t k) {
    const int64_t from = first + static_cast<int64_t>(k) * piece;
    read[k] = this->read(from, static_cast<int32_t>(std::min<int64_t>(piece, first + count - from)));
  });
  TransactionBlock whole = std::move(read.front());
  for (size_t k = 1; k < pieces; ++k) {
    const auto base = static_cast<int64_t>(whole.items.size());
    whole.items.insert(whole.items.end(), read[k].items.begin(), read[k].items.end());
    for (size_t t = 1; t < read[k].offsets.size(); ++t) whole.offsets.push_back(base + read[k].offsets[t]);
  }
  return whole;
}

}  // namespace skarnel
