#include "tools/stream/transaction_source.h"

#include <algorithm>
#include <cstring>

#include "engine/base/errors.h"
#include "tools/import/csv_fields.h"
#include "tools/import/lines.h"
#include "tools/import/readers.h"

namespace skarnel::tools {

namespace {

constexpr int64_t kNotAnInteger = TokenValue::kNotAnInteger;

// "@ITEM=<word>=<name>": the word and its name; false for any other line.
bool itemDeclaration(std::string_view line, std::string_view& word, std::string_view& name) {
  constexpr std::string_view kTag = "@ITEM=";
  if (!line.starts_with(kTag)) return false;
  const std::string_view rest = line.substr(kTag.size());
  const size_t equals = rest.find('=');
  if (equals == std::string_view::npos || equals == 0) return false;
  word = rest.substr(0, equals);
  name = rest.substr(equals + 1);
  return true;
}

}  // namespace

std::optional<StreamFormat> streamFormatNamed(std::string_view name) {
  if (name == "own") return StreamFormat::kOwn;
  if (name == "fimi") return StreamFormat::kFimi;
  if (name == "spmf") return StreamFormat::kSpmf;
  if (name == "csv") return StreamFormat::kCsv;
  return std::nullopt;
}

TransactionSource::TransactionSource(ByteSource& bytes, StreamFormat format, int32_t numItem)
    : bytes_(bytes), format_(format), numItem_(numItem), buffer_(kReadBufferBytes), namer_(numItem) {}

const ItemNames* TransactionSource::names() const { return format_ == StreamFormat::kOwn ? nullptr : &namer_.names(); }

void TransactionSource::fault(const std::string& what) const {
  const std::string where = format_ == StreamFormat::kOwn ? "" : "line " + std::to_string(line_) + " (";
  const std::string close = format_ == StreamFormat::kOwn ? "" : ")";
  throw RunError(bytes_.name() + ": " + where + "transaction " + std::to_string(taken_) + close + ": " + what + "\n",
                 1);
}

bool TransactionSource::refill() {
  if (ended_) return false;
  pos_ = 0;
  end_ = bytes_.read(buffer_.data(), buffer_.size());
  ended_ = end_ == 0;
  return !ended_;
}

bool TransactionSource::next(std::vector<int32_t>& items) {
  if (bytes_.stopped()) return false;
  const size_t start = items.size();
  const bool got = format_ == StreamFormat::kOwn ? nextOwn(items) : nextWords(items);
  if (!got || bytes_.stopped()) {  // a stop cuts what it came inside
    items.resize(start);
    return false;
  }
  taking(items, start);
  return true;
}

void TransactionSource::taking(std::vector<int32_t>& items, size_t start) {
  longest_ = std::max(longest_, static_cast<int32_t>(items.size() - start));
  ++taken_;
}

// The next whitespace-separated token; false at the end of the source.
// token_ holds it as written; `value` its value when it is an integer
// (saturated far out of range when it is too large), kNotAnInteger when not.
bool TransactionSource::nextToken(int64_t& value) {
  for (;;) {
    if (pos_ == end_ && !refill()) return false;
    if (!isTokenSpace(buffer_[pos_])) break;
    ++pos_;
  }
  if (shortNumber(value)) return true;
  token_.clear();
  TokenValue token;
  while (pos_ < end_ || refill()) {
    const char c = buffer_[pos_];
    if (isTokenSpace(c)) break;
    ++pos_;
    if (token_.size() == kMaxTokenChars)
      fault("a token longer than " + std::to_string(kMaxTokenChars) + " characters: " + quotedToken(token_));
    token_.push_back(c);
    token.add(c);
  }
  value = token.value();
  return true;
}

// The token at pos_ when it is a few digits that end inside the buffer (the
// common case), read in one pass; false, with nothing taken, for any other.
bool TransactionSource::shortNumber(int64_t& value) {
  constexpr size_t kShortDigits = 9;  // any value of 9 digits fits without saturation
  size_t at = pos_;
  int64_t v = 0;
  while (at < end_ && at - pos_ < kShortDigits && buffer_[at] >= '0' && buffer_[at] <= '9')
    v = v * 10 + (buffer_[at++] - '0');
  if (at == pos_ || at == end_ || !isTokenSpace(buffer_[at])) return false;
  token_.assign(buffer_.data() + pos_, at - pos_);
  pos_ = at;
  value = v;
  return true;
}

bool TransactionSource::nextOwn(std::vector<int32_t>& items) {
  int64_t value = 0;
  if (!nextToken(value)) return false;
  if (value == kNotAnInteger) fault("length " + quotedToken(token_) + " is not an integer");
  if (value < 1 || value > numItem_) fault("length " + token_ + " outside 1.." + std::to_string(numItem_));
  if (value > kMaxTransactionItems)
    fault("length " + token_ + ": a transaction holds at most " + std::to_string(kMaxTransactionItems) + " items");
  const auto length = static_cast<int32_t>(value);
  repeats_.startTransaction();
  for (int32_t k = 0; k < length; ++k) {
    if (!nextToken(value)) {
      if (bytes_.stopped()) return false;
      fault("the input ends inside it");
    }
    if (value == kNotAnInteger) fault("item " + quotedToken(token_) + " is not an integer");
    if (value < 0 || value >= numItem_) fault("item " + token_ + " outside 0.." + std::to_string(numItem_ - 1));
    if (!repeats_.add(static_cast<int32_t>(value))) fault("item " + token_ + " repeated");
    items.push_back(static_cast<int32_t>(value));
  }
  return true;
}

// The next line without its line end ("\n" or "\r\n"); a last line without
// one counts, unless a stop cut it. The view lives until the next call.
bool TransactionSource::nextLine(std::string_view& line) {
  held_.clear();
  for (;;) {
    if (pos_ == end_ && !refill()) {
      if (held_.empty() || bytes_.stopped()) return false;
      line = held_;  // the last line, without a line end
      break;
    }
    const char* from = buffer_.data() + pos_;
    const auto* newline = static_cast<const char*>(std::memchr(from, '\n', end_ - pos_));
    const size_t length = newline != nullptr ? static_cast<size_t>(newline - from) : end_ - pos_;
    if (held_.size() + length > kMaxLineBytes) {
      ++line_;
      fault("the line is longer than " + std::to_string(kMaxLineBytes) + " bytes");
    }
    pos_ += length + (newline != nullptr ? 1 : 0);
    if (newline == nullptr) {
      held_.append(from, length);
      continue;
    }
    if (held_.empty()) {
      line = {from, length};
    } else {
      held_.append(from, length);
      line = held_;
    }
    break;
  }
  ++line_;
  if (line.ends_with('\r')) line.remove_suffix(1);
  return true;
}

// Adds the item `word` unless the transaction holds it already; false when
// it was a repeat.
bool TransactionSource::addWord(std::string_view word, std::vector<int32_t>& items) {
  const int32_t id = namer_.idOf(word);
  if (id < 0)
    fault("item " + quotedToken(word) + " would be distinct item number " + std::to_string(int64_t{numItem_} + 1) +
          ", past numItem " + std::to_string(numItem_) + " (give a larger one with --set numItem=N)");
  if (!repeats_.add(id)) return false;
  items.push_back(id);
  return true;
}

// The items of one line, by the format.
void TransactionSource::wordsOf(std::string_view line, std::vector<int32_t>& items) {
  repeats_.startTransaction();
  const size_t start = items.size();
  const auto add = [&](std::string_view word) {
    if (word.empty()) return;
    if (addWord(word, items) && items.size() - start > static_cast<size_t>(kMaxTransactionItems))
      fault("a transaction holds at most " + std::to_string(kMaxTransactionItems) + " items");
  };
  if (format_ == StreamFormat::kCsv) {
    CsvLine csv = splitCsv(line);
    if (!csv.fault.empty()) fault(csv.fault);
    for (const std::string& field : csv.fields) add(field);
    return;
  }
  for (std::string_view word : tokensOf(line)) add(word);
}

bool TransactionSource::nextWords(std::vector<int32_t>& items) {
  const size_t start = items.size();
  std::string_view line;
  while (items.size() == start) {
    if (!nextLine(line)) return false;
    std::string_view word;
    std::string_view name;
    if (format_ == StreamFormat::kSpmf && isSpmfMetadata(line)) {
      if (itemDeclaration(line, word, name)) namer_.declare(word, name);
      continue;
    }
    wordsOf(line, items);
  }
  return true;
}

}  // namespace skarnel::tools
