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

TransactionReader::TransactionReader(FilePtr file, std::string path, int32_t numItem, size_t bufferBytes,
                                     int64_t firstIndex, int32_t longestBefore)
    : path_(std::move(path)),
      numItem_(numItem),
      owned_(std::move(file)),
      file_(owned_.get()),
      next_(firstIndex),
      longest_(longestBefore) {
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

TransactionReader::TransactionReader(std::span<const char> bytes, std::string name, int32_t numItem, int64_t firstIndex,
                                     int32_t longestBefore)
    : path_(std::move(name)),
      numItem_(numItem),
      data_(bytes.data()),
      inMemory_(true),
      end_(bytes.size()),
      next_(firstIndex),
      longest_(longestBefore) {}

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
  if (inMemory_) {
    end_ = 0;
    return false;
  }
  data_ = buffer_.data();
  // A borrowed stream may be live: take what it has ready.
  end_ = !owned_ ? readReady(file_, buffer_.data(), buffer_.size(), path_)
                 : std::fread(buffer_.data(), 1, buffer_.size(), file_);
  if (end_ == 0 && std::ferror(file_)) throw RunError(path_ + ": cannot be read: " + std::strerror(errno) + "\n", 1);
  return end_ > 0;
}

namespace {

// Tokens of up to this many digits are taken without a saturation check.
constexpr size_t kPlainDigits = 9;

// The value of the token `text` as TokenValue gives it.
int64_t valueOf(const char* text, size_t length) {
  if (length <= kPlainDigits) {
    int64_t v = 0;
    size_t k = 0;
    for (; k < length && static_cast<unsigned char>(text[k] - '0') < 10; ++k) v = v * 10 + (text[k] - '0');
    if (k == length) return length == 0 ? kNotAnInteger : v;
  }
  TokenValue token;
  for (size_t k = 0; k < length; ++k) token.add(text[k]);
  return token.value();
}

}  // namespace

// Next whitespace-separated token. Returns false at the end of the file.
// `text` holds the token as written (cut at kMaxTokenText characters);
// `value` its value when it is an integer, saturated far beyond the 32-bit
// range when it does not fit, and kNotAnInteger otherwise. A token that ends
// inside the bytes held, within kMaxTokenChars, is taken from them at once.
bool TransactionReader::nextToken(int64_t& value, std::string& text) {
  if (atEnd()) return false;
  const char* start = data_ + pos_;
  const size_t room = std::min(end_ - pos_, kMaxTokenChars + 1);
  size_t length = 0;
  while (length < room && !isSpace(start[length])) ++length;
  if (length > kMaxTokenChars || (length == room && !inMemory_)) return nextTokenAcrossRefills(value, text);
  text.assign(start, std::min(length, kMaxTokenText));
  value = valueOf(start, length);
  pos_ += length;
  return true;
}

// nextToken a character at a time, refilling as it goes.
bool TransactionReader::nextTokenAcrossRefills(int64_t& value, std::string& text) {
  text.clear();
  TokenValue token;
  for (size_t length = 1;; ++length) {
    if (pos_ == end_ && !refill()) break;
    char c = data_[pos_];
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
    if (!isSpace(data_[pos_])) return false;
    ++pos_;
  }
}

void TransactionReader::fault(const std::string& what) const {
  throw RunError(path_ + ": transaction " + std::to_string(next_) + ": " + what + "\n", 1);
}

namespace {

// Transactions of up to this many items are checked for a repeat against the
// ids before, one by one; longer ones through RepeatCheck.
constexpr int32_t kScannedLength = 32;

// Bytes from `p` up to `end`: a cursor over plain tokens (decimal digits of
// at most kPlainDigits, separated by white space).
struct PlainTokens {
  const char* p;
  const char* end;
  bool endIsFinal;  // nothing follows `end`: a token may stop there

  // The next token's value; false when there is none in the bytes, or it is
  // not plain, or it may go on past them.
  bool next(int32_t& value) {
    while (p != end && isTokenSpace(*p)) ++p;
    const char* start = p;
    int32_t v = 0;
    while (p != end && static_cast<unsigned char>(*p - '0') < 10 && p - start < static_cast<ptrdiff_t>(kPlainDigits))
      v = v * 10 + (*p++ - '0');
    if (p == start || (p == end ? !endIsFinal : !isTokenSpace(*p))) return false;
    value = v;
    return true;
  }
};

// True when `id` is among `ids`.
bool holds(std::span<const int32_t> ids, int32_t id) {
  bool found = false;
  for (int32_t other : ids) found |= other == id;
  return found;
}

}  // namespace

bool TransactionReader::readPlain(std::vector<int32_t>& out) {
  PlainTokens tokens{data_ + pos_, data_ + end_, inMemory_};
  int32_t length = 0;
  if (!tokens.next(length) || length < 1 || length > numItem_) return false;
  const size_t first = out.size();
  out.resize(first + static_cast<size_t>(length));
  int32_t* ids = out.data() + first;
  bool scanned = length <= kScannedLength;
  if (!scanned) repeats_.startTransaction();
  for (int32_t k = 0; k < length; ++k) {
    int32_t id = 0;
    if (!tokens.next(id) || id >= numItem_ ||
        (scanned ? holds({ids, static_cast<size_t>(k)}, id) : !repeats_.add(id))) {
      out.resize(first);
      return false;
    }
    ids[k] = id;
  }
  pos_ = static_cast<size_t>(tokens.p - data_);
  longest_ = std::max(longest_, length);
  ++next_;
  return true;
}

void TransactionReader::readOne(std::vector<int32_t>& out) {
  if (readPlain(out)) return;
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
