/*
 * Turns the JSON text of a run record into a RunRecordData, checking form and ranges on the way.
 * The parser's events first fill a flat tape of tokens; Reader objects then walk that tape by
 * index and know the path of the value they stand on, so a fault can name it. The functions from
 * itemset to record each read one part of the record through a Reader and throw Malformed at the
 * first fault. parseRunRecord turns both a parse failure and a Malformed into a RunError that
 * starts with the source's name. Readers borrow the tape, so the builder that owns it must outlive
 * them.
 */
#include "tools/results/record_reader.h"

#include <nlohmann/json.hpp>

#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <utility>

#include "engine/base/errors.h"
#include "tools/atomic_file.h"

namespace skarnel::tools {

namespace {

// The record as a flat list of tokens in text order: a container's token
// says where its contents end, an object's contents are key and value
// tokens in turn, and all strings stand in one buffer. Nothing is nested in
// memory, so nothing recurses or allocates when the record is freed.
struct Token {
  enum class Kind : uint8_t { null, boolean, integer, real, text, key, array, object };
  Kind kind = Kind::null;
  // The text {"a":[1,2]} gives the tokens object, key, array, 1, 2 at indices 0 to 4; both
  // containers end at 5.
  uint32_t position = 0;  // a container's end (the index past its last token), a string's offset in Tape::strings
  uint32_t length = 0;    // a string's
  // A real is kept as the bit pattern of its double, so one field serves both number kinds; `kind`
  // tells which reading is valid.
  int64_t bits = 0;       // an integer, or a real's bits (also an integer too large for 64 bits)

  int64_t integer() const { return bits; }
  double real() const { return std::bit_cast<double>(bits); }
  uint32_t end() const { return position; }
};

struct Tape {
  std::vector<Token> tokens;
  std::string strings;
};

// Fills a Tape from the parser's events, refusing nesting deeper than
// kRecordMaxDepth and a record too large for 32-bit positions.
class TapeBuilder {
 public:
  using Json = nlohmann::json;

  bool null() { return add({}); }
  // Only the kind is kept. The value is dropped, as Reader has no accessor for a boolean and uses
  // the kind just to describe it in a fault.
  bool boolean(bool) { return add({Token::Kind::boolean}); }
  bool number_integer(Json::number_integer_t value) {
    Token t{Token::Kind::integer};
    t.bits = value;
    return add(t);
  }
  bool number_unsigned(Json::number_unsigned_t value) {
    // A value above the int64_t range becomes a real instead of wrapping to a negative integer.
    // Reader::whole then refuses it, while Reader::number can still take it, rounded to a double.
    if (value <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
      return number_integer(static_cast<int64_t>(value));
    return number_float(static_cast<double>(value), "");
  }
  bool number_float(Json::number_float_t value, const std::string&) {
    Token t{Token::Kind::real};
    t.bits = std::bit_cast<int64_t>(value);
    return add(t);
  }
  bool string(std::string& value) { return addText(Token::Kind::text, value); }
  bool key(std::string& name) { return addText(Token::Kind::key, name); }
  // Part of the interface the parser expects of a handler; JSON text has no binary values.
  bool binary(Json::binary_t&) { return add({}); }
  bool start_object(size_t) { return open(Token::Kind::object); }
  bool start_array(size_t) { return open(Token::Kind::array); }
  bool end_object() { return close(); }
  bool end_array() { return close(); }
  bool parse_error(size_t, const std::string&, const nlohmann::detail::exception& e) {
    fault_ = e.what();
    // Returning false makes sax_parse stop and return false. The other handlers do the same after
    // setting fault_ themselves, so fault() holds the reason in either case.
    return false;
  }

  const std::string& fault() const { return fault_; }
  const Tape& tape() const { return tape_; }

 private:
  static constexpr size_t kMostPositions = std::numeric_limits<uint32_t>::max();

  bool add(const Token& t) {
    // Keeps the token count within 32 bits, so that the casts in close() and addText() lose
    // nothing.
    if (tape_.tokens.size() >= kMostPositions) return tooLarge();
    tape_.tokens.push_back(t);
    return true;
  }
  bool addText(Token::Kind kind, const std::string& text) {
    if (tape_.strings.size() + text.size() >= kMostPositions) return tooLarge();
    Token t{kind};
    t.position = static_cast<uint32_t>(tape_.strings.size());
    t.length = static_cast<uint32_t>(text.size());
    tape_.strings += text;
    return add(t);
  }
  bool open(Token::Kind kind) {
    // Tested before the push, so exactly kRecordMaxDepth open containers are allowed and the next
    // one is refused.
    if (open_.size() >= kRecordMaxDepth) {
      fault_ = "nested more than " + std::to_string(kRecordMaxDepth) + " deep";
      return false;
    }
    // Remembers the index the container's token is about to get, so that close() can fill in its
    // end.
    open_.push_back(tape_.tokens.size());
    return add({kind});
  }
  bool close() {
    // The innermost open container ends at the current token count. An empty one ends right after
    // its own token, so loops over its contents run zero times.
    tape_.tokens[open_.back()].position = static_cast<uint32_t>(tape_.tokens.size());
    open_.pop_back();
    return true;
  }
  bool tooLarge() {
    fault_ = "too large to read (more than 4 GiB of strings or 4 billion values)";
    return false;
  }

  Tape tape_;
  std::vector<size_t> open_;
  std::string fault_;
};

// A fault of the record's form: the key's path and what it should hold.
struct Malformed {
  // Stays inside this file: parseRunRecord catches it and adds the source's name.
  std::string what;
};

constexpr int64_t kLargest = std::numeric_limits<int64_t>::max();

// Walks the tape, naming each value by its path ("sizes[2].exact.recall").
class Reader {
 public:
  using Kind = Token::Kind;

  // Cheap to copy apart from the path, as the tape is held by reference. `index` must be that of a
  // value, not of a key.
  Reader(const Tape& tape, size_t index, std::string path) : tape_(tape), index_(index), path_(std::move(path)) {}

  Reader at(const char* key) const {
    // Builds a Reader for every member on each call, so the cost grows with the size of the
    // object. With a repeated key the first one wins.
    for (const auto& [name, value] : members())
      if (name == key) return value;
    throw Malformed{"no " + child(key)};
  }
  bool has(const char* key) const {
    expect(Kind::object, "an object");
    // `i` stands on a key and i + 1 on its value; stepping past the value lands on the next key
    // and jumps over nested contents.
    for (size_t i = index_ + 1; i < token().end(); i = next(i + 1))
      if (textAt(i) == key) return true;
    return false;
  }
  bool isNull() const { return token().kind == Kind::null; }
  const std::string& path() const { return path_; }

  // The elements of an array.
  std::vector<Reader> elements() const {
    expect(Kind::array, "an array");
    std::vector<Reader> all;
    for (size_t i = index_ + 1; i < token().end(); i = next(i))
      all.emplace_back(tape_, i, path_ + "[" + std::to_string(all.size()) + "]");
    return all;
  }

  // Every member of an object, in order: its name and value.
  std::vector<std::pair<std::string, Reader>> members() const {
    expect(Kind::object, "an object");
    std::vector<std::pair<std::string, Reader>> all;
    for (size_t i = index_ + 1; i < token().end(); i = next(i + 1)) {
      const std::string name = textAt(i);
      all.emplace_back(name, Reader(tape_, i + 1, child(name.c_str())));
    }
    return all;
  }

  // A whole number in [low, high].
  int64_t whole(int64_t low = 0, int64_t high = kLargest) const {
    // Only integer tokens pass, so 3.0 is refused although its value is whole.
    if (token().kind != Kind::integer || token().integer() < low || token().integer() > high)
      throw Malformed{path_ + ": expected a whole number from " + std::to_string(low) + " to " + std::to_string(high) +
                      ", got " + shown()};
    return token().integer();
  }
  // A finite number in [low, high].
  double number(double low = 0, double high = std::numeric_limits<double>::max()) const {
    const Token& t = token();
    // For a token that is no number this merely reinterprets unused bits; the `numeric` test below
    // keeps the result from being returned.
    const double value = t.kind == Kind::integer ? static_cast<double>(t.integer()) : t.real();
    const bool numeric = t.kind == Kind::integer || t.kind == Kind::real;
    if (!numeric || !std::isfinite(value) || value < low || value > high)
      throw Malformed{path_ + ": expected a number from " + numberText(low) + " to " + numberText(high) + ", got " +
                      shown()};
    return value;
  }
  // Null means that no ratio was recorded, which stays distinct from 0.
  std::optional<double> ratio() const { return isNull() ? std::nullopt : std::optional<double>(number(0, 1)); }
  std::string text() const {
    expect(Kind::text, "a string");
    return textAt(index_);
  }
  std::optional<std::string> textOrNull() const { return isNull() ? std::nullopt : std::optional(text()); }

  // A parameter's value: a string's text, or a number as JSON writes it.
  RecordParameter parameter(const std::string& name) const {
    // The last field is false for a string and true for a number, so "5" and 5 stay
    // distinguishable although their texts are equal.
    if (token().kind == Kind::text) return {name, text(), false};
    if (token().kind == Kind::integer) return {name, std::to_string(token().integer()), true};
    if (token().kind != Kind::real) throw Malformed{path_ + ": expected a number or a string, got " + shown()};
    const double largest = std::numeric_limits<double>::max();
    // The explicit bounds admit negative values, which number() refuses by default. dump() writes
    // a short text that reads back as the same double, such as 0.1, where "%g" would round to six
    // digits.
    return {name, nlohmann::json(number(-largest, largest)).dump(), true};
  }

 private:
  const Token& token() const { return tape_.tokens[index_]; }
  // The index after the value at `i`.
  size_t next(size_t i) const {
    const Token& t = tape_.tokens[i];
    // A container is skipped in one step through its stored end, however much it holds; other
    // values take one token.
    return t.kind == Kind::array || t.kind == Kind::object ? t.end() : i + 1;
  }
  std::string textAt(size_t i) const {
    const Token& t = tape_.tokens[i];
    return tape_.strings.substr(t.position, t.length);
  }
  static std::string numberText(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
  }
  // The root's path is empty, so its members are named "sizes" and not ".sizes".
  std::string child(const char* key) const { return path_.empty() ? key : path_ + "." + key; }
  void expect(Kind kind, const char* what) const {
    if (token().kind != kind)
      throw Malformed{(path_.empty() ? "the record" : path_) + ": expected " + what + ", got " + shown()};
  }
  std::string shown() const {
    switch (token().kind) {
      case Kind::null:
        return "null";
      case Kind::boolean:
        return "true or false";
      case Kind::integer:
        return std::to_string(token().integer());
      case Kind::real:
        return numberText(token().real());
      case Kind::text:
      case Kind::key:
        return "a string";
      case Kind::array:
        return "an array";
      case Kind::object:
        return "an object";
    }
    return "a value";
  }

  const Tape& tape_;
  size_t index_;
  std::string path_;
};

// Reads one itemset. "names" may be absent, and a single name may be null for an item without one.
RecordItemset itemset(const Reader& r) {
  RecordItemset one;
  for (const Reader& id : r.at("items").elements()) one.items.push_back(id.whole());
  if (r.has("names")) {
    const Reader names = r.at("names");
    // Makes the optional hold a list even when the array is empty, so that absent names and an
    // empty list stay apart.
    one.names.emplace();
    for (const Reader& name : names.elements()) one.names->push_back(name.textOrNull());
    // Names match items by position, so the two lists must be equally long: three items with two
    // names are refused.
    if (one.names->size() != one.items.size())
      throw Malformed{names.path() + ": expected one name per item, got " + std::to_string(one.names->size()) +
                      " for " + std::to_string(one.items.size())};
  }
  one.count = r.at("count").whole();
  return one;
}

std::vector<RecordItemset> itemsets(const Reader& r) {
  std::vector<RecordItemset> all;
  for (const Reader& one : r.elements()) all.push_back(itemset(one));
  return all;
}

// Reads its four keys straight from the object it is given. That object may hold other keys too,
// which is how size() and exact() pass their own Reader as well as a nested one.
RecordComparison comparison(const Reader& r) {
  return {r.at("false_positives").whole(), r.at("false_negatives").whole(), r.at("precision").ratio(),
          r.at("recall").ratio()};
}

RecordExact exact(const Reader& r) {
  // A null kth_count is kept as an empty optional rather than as 0.
  const Reader kth = r.at("kth_count");
  return {kth.isNull() ? std::nullopt : std::optional<int64_t>(kth.whole()), itemsets(r.at("itemsets")), comparison(r),
          comparison(r.at("reference_vs_exact"))};
}

RecordSize size(const Reader& r) {
  RecordSize s;
  // Sizes start at 1; record() later checks that each also matches its place in the list.
  s.size = r.at("size").whole(1);
  s.n0 = r.at("n0").whole();
  s.entriesStored = r.at("entries_stored").whole();
  s.stream = itemsets(r.at("stream"));
  s.reference = itemsets(r.at("reference"));
  s.figures = comparison(r);
  // The exact part is optional here; record() requires that it be present for all sizes or for
  // none.
  if (r.has("exact")) s.exact = exact(r.at("exact"));
  return s;
}

RecordTimes times(const Reader& r) {
  return {r.at("cpu_user_s").number(), r.at("cpu_system_s").number(), r.at("wall_s").number()};
}

RunRecordData record(const Reader& root) {
  RunRecordData d;
  const Reader p = root.at("parameters");
  // Every parameter is kept as text in the record's order, whatever its name. The ones needed as
  // numbers are then read a second time below, with their type and range checked.
  for (const auto& [name, value] : p.members()) d.parameters.push_back(value.parameter(name));
  d.N = p.at("N").whole();
  d.D = p.at("D").whole();
  d.expectedK = p.at("expectedK").whole();
  d.R = p.at("R").whole();
  d.noOfBatch = p.at("noOfBatch").whole();
  d.sigma = p.at("sigma").number();
  d.dataFile = root.at("data").at("file").text();
  d.itemsFile = root.at("data").at("items_file").textOrNull();
  const Reader stream = root.at("stream");
  d.streamTransactions = stream.at("transactions").whole();
  d.batches = stream.at("batches").whole();
  d.stream = times(stream);
  const Reader reference = root.at("reference");
  d.referenceFirst = reference.at("first").whole();
  // The upper bound depends on `first`, so first + count cannot overflow: with first = 10, count
  // may be at most the largest int64_t less 10.
  d.referenceCount = reference.at("count").whole(0, kLargest - d.referenceFirst);
  d.reference = times(reference);
  d.peakMemoryBytes = root.at("peak_memory_bytes").whole();
  const Reader sizes = root.at("sizes");
  for (const Reader& s : sizes.elements()) d.sizes.push_back(size(s));
  for (size_t i = 0; i < d.sizes.size(); ++i) {
    // Entry i must hold size i + 1, so a size's index follows from the size itself; gaps, repeats
    // and another order are refused.
    if (d.sizes[i].size != static_cast<int64_t>(i) + 1)
      throw Malformed{"sizes[" + std::to_string(i) + "].size: expected " + std::to_string(i + 1)};
    if (d.sizes[i].exact.has_value() != d.sizes[0].exact.has_value())
      throw Malformed{"sizes[" + std::to_string(i) + "]: the exact top K is recorded for some sizes only"};
  }
  // The loop above has made the sizes agree, so the first one answers for all. A record without
  // sizes has no exact part.
  d.exact = !d.sizes.empty() && d.sizes[0].exact.has_value();
  return d;
}

// The library's message without its "[json.exception...] " tag.
std::string plain(const std::string& what) {
  // Cuts after the first "] ". The builder's own faults do not start with "[" and pass through
  // unchanged.
  return what.starts_with("[") && what.find("] ") != std::string::npos ? what.substr(what.find("] ") + 2) : what;
}

}  // namespace

RunRecordData parseRunRecord(const std::string& text, const std::string& source) {
  TapeBuilder builder;
  // Also false when the builder itself refuses the nesting or the amount of data, so those faults
  // are reported here as well.
  if (!nlohmann::json::sax_parse(text, &builder))
    throw RunError(source + ": not valid JSON: " + escapedControls(plain(builder.fault())) + "\n", 1);
  try {
    // The root value is the tape's first token, and a successful parse has at least one. A root
    // such as [1] fails at the first lookup with "expected an object, got an array".
    return record(Reader(builder.tape(), 0, ""));
  } catch (const Malformed& e) {
    // The message can contain key names taken from the input, hence the pass through
    // escapedControls.
    throw RunError(source + ": not a run record: " + escapedControls(e.what) + "\n", 1);
  }
}

RunRecordData readRunRecord(const std::string& path) {
  if (std::filesystem::is_directory(path)) throw RunError(path + ": is a folder, not a run record\n", 1);
  try {
    // Cleared so that a stale error from an earlier call is not reported; if the failed read
    // leaves it at 0, ENOENT stands in.
    errno = 0;
    const std::optional<std::string> text = readWholeFile(path);
    if (!text) throw RunError(path + ": cannot be opened: " + std::strerror(errno != 0 ? errno : ENOENT) + "\n", 1);
    return parseRunRecord(*text, path);
  } catch (const std::bad_alloc&) {
    throw RunError(path + ": out of memory while reading the record\n", 1);
  }
}

}  // namespace skarnel::tools
