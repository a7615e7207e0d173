// The readers with one transaction per line: fimi, spmf and csv.
#include <unordered_map>

#include "engine/base/errors.h"
#include "tools/import/csv_fields.h"
#include "tools/import/lines.h"
#include "tools/import/readers.h"
#include "tools/line_fault.h"

namespace skarnel::tools {

namespace {

// A line without tokens still ends a transaction, so the builder hears of every empty one.
void addTokens(std::string_view line, int64_t number, DatasetBuilder& builder) {
  for (std::string_view token : tokensOf(line)) builder.add(token, number);
  builder.endTransaction(number);
}

// Names given by @ITEM lines: written id -> name.
class SpmfNames {
 public:
  explicit SpmfNames(const std::string& file) : file_(file) {}
  SpmfNames(const SpmfNames&) = delete;
  SpmfNames& operator=(const SpmfNames&) = delete;

  // Takes the name from `line` when it is an @ITEM line.
  void read(std::string_view line, int64_t number) {
    constexpr std::string_view kTag = "@ITEM=";
    // Other metadata lines are passed over without a fault.
    if (!line.starts_with(kTag)) return;
    const std::string_view rest = line.substr(kTag.size());
    // Splits at the first '=' after the tag, so "@ITEM=3=a=b" names item "3" as "a=b". An empty id
    // or name is a fault.
    const size_t equals = rest.find('=');
    if (equals == std::string_view::npos || equals == 0 || equals + 1 == rest.size())
      lineFault(file_, number, "expected '@ITEM=<id>=<name>'");
    std::string_view name = rest.substr(equals + 1);
    // A name ends at its line end: a CR left before it (a CR CR LF file) is none of it.
    while (name.ends_with('\r')) name.remove_suffix(1);
    give(std::string(rest.substr(0, equals)), std::string(name), number);
  }

  // Replaces the written ids in `data.names` by the names given for them.
  void applyTo(Dataset& data) const {
    // Matches the id as it was written: a name given for "3" does not reach "03". Each item is
    // looked up once, so with 1 named "2" and 2 named "x", item 1 ends as "2" and not as "x".
    // Items without a given name keep their id.
    int64_t named = 0;
    for (std::string& name : data.names) {
      const auto found = names_.find(name);
      if (found == names_.end()) continue;
      name = found->second;
      ++named;
    }
    if (!names_.empty()) data.notes.push_back("items named by @ITEM lines: " + std::to_string(named));
  }

 private:
  void give(const std::string& id, const std::string& name, int64_t number) {
    if (name.find_first_of("\t\r") != std::string::npos)
      lineFault(file_, number,
                "the name of item " + quotedToken(id) + " holds a tab or a line break, which items.txt cannot hold");
    // emplace leaves an existing entry alone, so the same name given again passes and a different
    // one is a fault.
    const auto [at, fresh] = names_.emplace(id, name);
    if (!fresh && at->second != name)
      lineFault(
          file_, number,
          "item " + quotedToken(id) + " is named twice: " + quotedToken(at->second) + " and " + quotedToken(name));
  }

  // A reference, so the string given to the constructor must outlive this object; in readSpmf it
  // is the caller's `file`.
  const std::string& file_;
  std::unordered_map<std::string, std::string> names_;
};

// `emptyFields` adds up over the whole file: "a,,b" adds two items and raises it by one. A line
// "," adds no item and raises it by two, but still ends a transaction.
void addCsvLine(std::string_view line, int64_t number, DatasetBuilder& builder, int64_t& emptyFields) {
  const CsvLine split = splitCsv(line);
  if (!split.fault.empty()) lineFault(builder.file(), number, split.fault);
  for (const std::string& field : split.fields) {
    if (field.empty())
      ++emptyFields;
    else
      builder.add(field, number);
  }
  builder.endTransaction(number);
}

}  // namespace

bool isSpmfMetadata(std::string_view line) {
  return !line.empty() && (line[0] == '#' || line[0] == '%' || line[0] == '@');
}

// Knows no metadata: a line starting with '#' is read as items like any other.
Dataset readFimi(const std::string& file, LineSource& lines) {
  DatasetBuilder builder(file);
  std::string_view line;
  while (lines.next(line)) addTokens(line, lines.number(), builder);
  return builder.finish();
}

Dataset readSpmf(const std::string& file, LineSource& lines) {
  DatasetBuilder builder(file);
  SpmfNames names(file);
  std::string_view line;
  while (lines.next(line)) {
    if (isSpmfMetadata(line))
      names.read(line, lines.number());
    else
      addTokens(line, lines.number(), builder);
  }
  Dataset data = builder.finish();
  // Waits until all lines are read, so an @ITEM line may stand after the transactions that use its
  // id. Until then items are told apart by their written ids, and two ids given the same name stay
  // two entries.
  names.applyTo(data);
  return data;
}

Dataset readCsv(const std::string& file, LineSource& lines, Header header) {
  DatasetBuilder builder(file);
  int64_t emptyFields = 0;
  std::string_view line;
  std::string headerNote;
  // Only kYes takes a line away; with kAuto the first line is read as a transaction. next() is not
  // called unless a header is wanted, and an empty file leaves no note.
  if (header == Header::kYes && lines.next(line))
    headerNote =
        "line " + std::to_string(lines.number()) + " taken as the header: " + columnList(splitCsv(line).fields);
  while (lines.next(line)) {
    // A line of blanks is an empty basket, not one empty field.
    if (trimmed(line).empty())
      builder.endTransaction(lines.number());
    else
      addCsvLine(line, lines.number(), builder, emptyFields);
  }
  // The notes wait for finish(), which makes the Dataset they are added to.
  Dataset data = builder.finish();
  if (!headerNote.empty()) data.notes.push_back(headerNote);
  if (emptyFields > 0) data.notes.push_back("empty items skipped (as in \"a,,b\"): " + std::to_string(emptyFields));
  return data;
}

Dataset readDataset(Format format, const std::string& file, LineSource& lines, const Layout& layout) {
  switch (format) {
    case Format::kFimi:
      // Fimi and spmf have no use for the layout; checkLayoutFits refuses such options before an
      // import gets here.
      return readFimi(file, lines);
    case Format::kSpmf:
      return readSpmf(file, lines);
    case Format::kCsv:
      return readCsv(file, lines, layout.header);
    case Format::kPairs:
      return readPairs(file, lines, layout);
    case Format::kOnehot:
      return readOnehot(file, lines, layout.header);
  }
  // Reached only by a value outside the enumerators. Without a default case, compilers can warn
  // when a new format is not handled above.
  return readFimi(file, lines);
}

// Unlike InputLines, Lines::next checks neither for NUL bytes nor for line length.
Dataset readDataset(Format format, const std::string& file, std::string_view text, const Layout& layout) {
  Lines lines(text);
  return readDataset(format, file, lines, layout);
}

}  // namespace skarnel::tools
