#include "tools/results/record_reader.h"

#include <nlohmann/json.hpp>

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

// One JSON value. An object keeps its keys beside its values, in order.
struct Node {
  enum class Kind { null, boolean, integer, real, text, array, object };
  explicit Node(Kind k = Kind::null) : kind(k) {}
  Kind kind;
  int64_t integer = 0;
  double real = 0;  // also an integer too large for 64 bits
  std::string text;
  std::vector<std::string> keys;
  std::vector<Node> items;
};

// Builds the tree from the parser's events. The depth is bounded, so the
// tree's destruction recurses at most kRecordMaxDepth deep.
class TreeBuilder {
 public:
  using Json = nlohmann::json;

  bool null() { return add(Node{}); }
  bool boolean(bool) { return add(Node(Node::Kind::boolean)); }
  bool number_integer(Json::number_integer_t value) {
    Node node(Node::Kind::integer);
    node.integer = value;
    return add(std::move(node));
  }
  bool number_unsigned(Json::number_unsigned_t value) {
    if (value <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
      return number_integer(static_cast<int64_t>(value));
    return number_float(static_cast<double>(value), "");
  }
  bool number_float(Json::number_float_t value, const std::string&) {
    Node node(Node::Kind::real);
    node.real = value;
    return add(std::move(node));
  }
  bool string(std::string& value) {
    Node node(Node::Kind::text);
    node.text = std::move(value);
    return add(std::move(node));
  }
  bool binary(Json::binary_t&) { return add(Node{}); }
  bool start_object(size_t) { return open(Node::Kind::object); }
  bool start_array(size_t) { return open(Node::Kind::array); }
  bool end_object() { return close(); }
  bool end_array() { return close(); }
  bool key(std::string& name) {
    open_.back().keys.push_back(std::move(name));
    return true;
  }
  bool parse_error(size_t, const std::string&, const nlohmann::detail::exception& e) {
    fault_ = e.what();
    return false;
  }

  const std::string& fault() const { return fault_; }
  Node& root() { return root_; }

 private:
  bool open(Node::Kind kind) {
    if (open_.size() >= kRecordMaxDepth) {
      fault_ = "nested more than " + std::to_string(kRecordMaxDepth) + " deep";
      return false;
    }
    open_.emplace_back(kind);
    return true;
  }
  bool close() {
    Node done = std::move(open_.back());
    open_.pop_back();
    return add(std::move(done));
  }
  bool add(Node node) {
    if (open_.empty())
      root_ = std::move(node);
    else
      open_.back().items.push_back(std::move(node));
    return true;
  }

  std::vector<Node> open_;
  Node root_;
  std::string fault_;
};

// A fault of the record's form: the key's path and what it should hold.
struct Malformed {
  std::string what;
};

constexpr int64_t kLargest = std::numeric_limits<int64_t>::max();

// Walks the tree, naming each value by its path ("sizes[2].exact.recall").
class Reader {
 public:
  Reader(const Node& node, std::string path) : node_(node), path_(std::move(path)) {}

  Reader at(const char* key) const {
    expect(Node::Kind::object, "an object");
    for (size_t i = 0; i < node_.keys.size(); ++i)
      if (node_.keys[i] == key) return {node_.items[i], child(key)};
    throw Malformed{"no " + child(key)};
  }
  bool has(const char* key) const {
    expect(Node::Kind::object, "an object");
    for (const std::string& k : node_.keys)
      if (k == key) return true;
    return false;
  }
  bool isNull() const { return node_.kind == Node::Kind::null; }
  const std::string& path() const { return path_; }

  // The elements of an array.
  std::vector<Reader> elements() const {
    expect(Node::Kind::array, "an array");
    std::vector<Reader> all;
    all.reserve(node_.items.size());
    for (size_t i = 0; i < node_.items.size(); ++i)
      all.emplace_back(node_.items[i], path_ + "[" + std::to_string(i) + "]");
    return all;
  }

  // A whole number in [low, high].
  int64_t whole(int64_t low = 0, int64_t high = kLargest) const {
    if (node_.kind != Node::Kind::integer || node_.integer < low || node_.integer > high)
      throw Malformed{path_ + ": expected a whole number from " + std::to_string(low) + " to " + std::to_string(high) +
                      ", got " + shown()};
    return node_.integer;
  }
  // A finite number in [low, high].
  double number(double low = 0, double high = std::numeric_limits<double>::max()) const {
    const double value = node_.kind == Node::Kind::integer ? static_cast<double>(node_.integer) : node_.real;
    const bool numeric = node_.kind == Node::Kind::integer || node_.kind == Node::Kind::real;
    if (!numeric || !std::isfinite(value) || value < low || value > high)
      throw Malformed{path_ + ": expected a number from " + numberText(low) + " to " + numberText(high) + ", got " +
                      shown()};
    return value;
  }
  std::optional<double> ratio() const { return isNull() ? std::nullopt : std::optional<double>(number(0, 1)); }
  std::string text() const {
    expect(Node::Kind::text, "a string");
    return node_.text;
  }
  std::optional<std::string> textOrNull() const { return isNull() ? std::nullopt : std::optional(text()); }

  // Every member of an object, in order: its name and value.
  std::vector<std::pair<std::string, Reader>> members() const {
    expect(Node::Kind::object, "an object");
    std::vector<std::pair<std::string, Reader>> all;
    for (size_t i = 0; i < node_.keys.size(); ++i)
      all.emplace_back(node_.keys[i], Reader(node_.items[i], child(node_.keys[i].c_str())));
    return all;
  }
  // A parameter's value: a string's text, or a number as JSON writes it.
  RecordParameter parameter(const std::string& name) const {
    if (node_.kind == Node::Kind::text) return {name, node_.text, false};
    if (node_.kind == Node::Kind::integer) return {name, std::to_string(node_.integer), true};
    if (node_.kind != Node::Kind::real) throw Malformed{path_ + ": expected a number or a string, got " + shown()};
    const double largest = std::numeric_limits<double>::max();
    return {name, nlohmann::json(number(-largest, largest)).dump(), true};
  }

 private:
  static std::string numberText(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
  }
  std::string child(const char* key) const { return path_.empty() ? key : path_ + "." + key; }
  void expect(Node::Kind kind, const char* what) const {
    if (node_.kind != kind)
      throw Malformed{(path_.empty() ? "the record" : path_) + ": expected " + what + ", got " + shown()};
  }
  std::string shown() const {
    switch (node_.kind) {
      case Node::Kind::null:
        return "null";
      case Node::Kind::boolean:
        return "true or false";
      case Node::Kind::integer:
        return std::to_string(node_.integer);
      case Node::Kind::real:
        return numberText(node_.real);
      case Node::Kind::text:
        return "a string";
      case Node::Kind::array:
        return "an array";
      case Node::Kind::object:
        return "an object";
    }
    return "a value";
  }

  const Node& node_;
  std::string path_;
};

RecordItemset itemset(const Reader& r) {
  RecordItemset one;
  for (const Reader& id : r.at("items").elements()) one.items.push_back(id.whole());
  if (r.has("names")) {
    const Reader names = r.at("names");
    one.names.emplace();
    for (const Reader& name : names.elements()) one.names->push_back(name.textOrNull());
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

RecordComparison comparison(const Reader& r) {
  return {r.at("false_positives").whole(), r.at("false_negatives").whole(), r.at("precision").ratio(),
          r.at("recall").ratio()};
}

RecordExact exact(const Reader& r) {
  const Reader kth = r.at("kth_count");
  return {kth.isNull() ? std::nullopt : std::optional<int64_t>(kth.whole()), itemsets(r.at("itemsets")), comparison(r),
          comparison(r.at("reference_vs_exact"))};
}

RecordSize size(const Reader& r) {
  RecordSize s;
  s.size = r.at("size").whole(1);
  s.n0 = r.at("n0").whole();
  s.entriesStored = r.at("entries_stored").whole();
  s.stream = itemsets(r.at("stream"));
  s.reference = itemsets(r.at("reference"));
  s.figures = comparison(r);
  if (r.has("exact")) s.exact = exact(r.at("exact"));
  return s;
}

RecordTimes times(const Reader& r) {
  return {r.at("cpu_user_s").number(), r.at("cpu_system_s").number(), r.at("wall_s").number()};
}

RunRecordData record(const Reader& root) {
  RunRecordData d;
  const Reader p = root.at("parameters");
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
  d.referenceCount = reference.at("count").whole(0, kLargest - d.referenceFirst);
  d.reference = times(reference);
  d.peakMemoryBytes = root.at("peak_memory_bytes").whole();
  const Reader sizes = root.at("sizes");
  for (const Reader& s : sizes.elements()) d.sizes.push_back(size(s));
  for (size_t i = 0; i < d.sizes.size(); ++i) {
    if (d.sizes[i].size != static_cast<int64_t>(i) + 1)
      throw Malformed{"sizes[" + std::to_string(i) + "].size: expected " + std::to_string(i + 1)};
    if (d.sizes[i].exact.has_value() != d.sizes[0].exact.has_value())
      throw Malformed{"sizes[" + std::to_string(i) + "]: the exact top K is recorded for some sizes only"};
  }
  d.exact = !d.sizes.empty() && d.sizes[0].exact.has_value();
  return d;
}

// The library's message without its "[json.exception...] " tag.
std::string plain(const std::string& what) {
  return what.starts_with("[") && what.find("] ") != std::string::npos ? what.substr(what.find("] ") + 2) : what;
}

}  // namespace

RunRecordData parseRunRecord(const std::string& text, const std::string& source) {
  TreeBuilder builder;
  if (!nlohmann::json::sax_parse(text, &builder))
    throw RunError(source + ": not valid JSON: " + escapedControls(plain(builder.fault())) + "\n", 1);
  try {
    return record(Reader(builder.root(), ""));
  } catch (const Malformed& e) {
    throw RunError(source + ": not a run record: " + escapedControls(e.what) + "\n", 1);
  }
}

RunRecordData readRunRecord(const std::string& path) {
  if (std::filesystem::is_directory(path)) throw RunError(path + ": is a folder, not a run record\n", 1);
  try {
    errno = 0;
    const std::optional<std::string> text = readWholeFile(path);
    if (!text) throw RunError(path + ": cannot be opened: " + std::strerror(errno != 0 ? errno : ENOENT) + "\n", 1);
    return parseRunRecord(*text, path);
  } catch (const std::bad_alloc&) {
    throw RunError(path + ": out of memory while reading the record\n", 1);
  }
}

}  // namespace skarnel::tools
