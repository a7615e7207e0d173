#include "engine/transactions.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "engine/base/errors.h"
#include "engine/base/hashing.h"

namespace skarnel {

namespace {

constexpr size_t kMaxTokenText = 40;  // kept for the message only
constexpr int64_t kNotAnInteger = TokenValue::kNotAnInteger;
// Room reserved up front for a block's offsets: a range may be longer than the
// file, which then ends the read, so a huge count must not be reserved whole.
constexpr int32_t kMaxReservedTransactions = int32_t{1} << 20;

bool isSpace(char c) { return isTokenSpace(c); }

}  // namespace

int32_t TransactionBlock::longestThrough() const {
  int32_t longest = longestBefore;
  for (int32_t t = 0; t < size(); ++t) longest = std::max(longest, static_cast<int32_t>(offsets[t + 1] - offsets[t]));
  return longest;
}

TransactionReader::TransactionReader(std::string path, int32_t numItem, const std::string& cannotOpen,
                                     int cannotOpenStatus)
    : TransactionReader(FilePtr(std::fopen(path.c_str(), "rb")), path, numItem) {
  if (!file_) throw RunError(cannotOpen, cannotOpenStatus);
}

TransactionReader::TransactionReader(FilePtr file, std::string path, int32_t numItem, size_t bufferBytes)
    : path_(std::move(path)), numItem_(numItem), owned_(std::move(file)), file_(owned_.get()) {
  buffer_.resize(std::max<size_t>(bufferBytes, 1));
}

void RepeatCheck::startTransaction() {
  held_ = 0;
  if (++stamp_ != 0) return;
  std::fill(cells_.begin(), cells_.end(), Cell{});  // stamps wrapped: forget the old ones
  stamp_ = 1;
}

bool RepeatCheck::place(std::vector<Cell>& cells, int32_t id) {
  const size_t mask = cells.size() - 1;
  for (size_t i = spreadId(id) & mask;; i = (i + 1) & mask) {
    if (cells[i].stamp != stamp_) {
      cells[i] = {stamp_, id};
      return true;
    }
    if (cells[i].id == id) return false;
  }
}

void RepeatCheck::grow() {
  std::vector<Cell> bigger(kCellsPerEntry * cells_.size());
  for (const Cell& c : cells_)
    if (c.stamp == stamp_) place(bigger, c.id);
  cells_.swap(bigger);
}

bool RepeatCheck::add(int32_t id) {
  if (kCellsPerEntry * (held_ + 1) > cells_.size()) grow();
  if (!place(cells_, id)) return false;
  ++held_;
  return true;
}

TransactionReader::TransactionReader(std::FILE* stream, std::string name, int32_t numItem)
    : path_(std::move(name)), numItem_(numItem), file_(stream) {
  buffer_.resize(kReadBufferBytes);
}

namespace {

// What the stream `f` has ready, at most `size` bytes, waiting only when it
// has nothing; 0 at its end. A read error ends the run.
size_t readReady(std::FILE* f, char* to, size_t size, const std::string& name) {
  for (;;) {
    const ssize_t got = ::read(fileno(f), to, size);
    if (got >= 0) return static_cast<size_t>(got);
    if (errno != EINTR) throw RunError(name + ": cannot be read: " + std::strerror(errno) + "\n", 1);
  }
}

}  // namespace

bool TransactionReader::refill() {
  pos_ = 0;
  // A borrowed stream may be live: take what it has ready.
  end_ = !owned_ ? readReady(file_, buffer_.data(), buffer_.size(), path_)
                 : std::fread(buffer_.data(), 1, buffer_.size(), file_);
  if (end_ == 0 && std::ferror(file_)) throw RunError(path_ + ": cannot be read: " + std::strerror(errno) + "\n", 1);
  return end_ > 0;
}

// Next whitespace-separated token. Returns false at the end of the file.
// `text` holds the token as written (cut at kMaxTokenText characters);
// `value` its value when it is an integer, saturated far beyond the 32-bit
// range when it does not fit, and kNotAnInteger otherwise.
bool TransactionReader::nextToken(int64_t& value, std::string& text) {
  if (atEnd()) return false;
  text.clear();
  TokenValue token;
  for (size_t length = 1;; ++length) {
    if (pos_ == end_ && !refill()) break;
    char c = buffer_[pos_];
    if (isSpace(c)) break;
    ++pos_;
    if (length > kMaxTokenChars)
      fault("a token longer than " + std::to_string(kMaxTokenChars) + " characters: " + quotedToken(text));
    if (text.size() < kMaxTokenText) text.push_back(c);
    token.add(c);
  }
  value = token.value();
  return true;
}

bool TransactionReader::atEnd() {
  for (;;) {
    if (pos_ == end_ && !refill()) return true;
    if (!isSpace(buffer_[pos_])) return false;
    ++pos_;
  }
}

void TransactionReader::fault(const std::string& what) const {
  throw RunError(path_ + ": transaction " + std::to_string(next_) + ": " + what + "\n", 1);
}

void TransactionReader::readOne(std::vector<int32_t>& out) {
  int64_t value = 0;
  if (!nextToken(value, token_)) fault("the file ends before this transaction");
  if (value == kNotAnInteger) fault("length " + quotedToken(token_) + " is not an integer");
  if (value < 1 || value > numItem_) fault("length " + token_ + " outside 1.." + std::to_string(numItem_));
  const auto length = static_cast<int32_t>(value);
  longest_ = std::max(longest_, length);
  repeats_.startTransaction();
  for (int32_t k = 0; k < length; ++k) {
    if (!nextToken(value, token_)) fault("the file ends inside it");
    if (value == kNotAnInteger) fault("item " + quotedToken(token_) + " is not an integer");
    if (value < 0 || value >= numItem_) fault("item " + token_ + " outside 0.." + std::to_string(numItem_ - 1));
    if (!repeats_.add(static_cast<int32_t>(value))) fault("item " + token_ + " repeated");
    out.push_back(static_cast<int32_t>(value));
  }
  ++next_;
}

void TransactionReader::skip(int64_t count) {
  for (int64_t t = 0; t < count; ++t) {
    skipped_.clear();
    readOne(skipped_);
  }
}

TransactionBlock TransactionReader::readBlock(int32_t count, bool stopAtEnd) {
  TransactionBlock block;
  block.first = next_;
  block.longestBefore = longest_;
  block.numItem = numItem_;
  block.offsets.reserve(static_cast<size_t>(std::clamp(count, 0, kMaxReservedTransactions)) + 1);
  for (int32_t t = 0; t < count && !(stopAtEnd && atEnd()); ++t) {
    readOne(block.items);
    block.offsets.push_back(static_cast<int64_t>(block.items.size()));
  }
  return block;
}

TransactionBlock TransactionReader::read(int32_t count) { return readBlock(count, false); }

TransactionBlock TransactionReader::readAvailable(int32_t count) { return readBlock(count, true); }

TransactionBlock readRange(const std::string& path, int32_t numItem, int64_t first, int32_t count,
                           const std::string& cannotOpen, int cannotOpenStatus) {
  TransactionReader reader(path, numItem, cannotOpen, cannotOpenStatus);
  reader.skip(first);
  return reader.read(count);
}

}  // namespace skarnel
