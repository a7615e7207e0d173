// What a run printed on standard output, read back: the result blocks, the
// final report and the CPU time lines.
#pragma once

#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace skarnel::e2e {

// One result block: per size index, its lines "ids\tcount".
using Block = std::vector<std::vector<std::pair<std::vector<int>, int>>>;

inline Block parseBlock(const std::string& out, const std::string& title) {
  std::istringstream in(out.substr(out.find(title)));
  std::string line;
  std::getline(in, line);  // title
  std::getline(in, line);  // rule
  Block block;
  while (std::getline(in, line)) {
    if (line.rfind("Size ", 0) == 0) {
      block.emplace_back();
      std::getline(in, line);  // ~~~~~~~
      continue;
    }
    const size_t tab = line.find('\t');
    if (tab == std::string::npos) break;
    std::istringstream ids(line.substr(0, tab));
    std::vector<int> items;
    for (int id; ids >> id;) items.push_back(id);
    block.back().push_back({items, std::stoi(line.substr(tab + 1))});
  }
  return block;
}

// The value after "label : " on the first line that starts with `label`
// at or after `from`.
inline std::string printedValue(const std::string& out, const std::string& label, size_t from = 0) {
  const size_t at = out.find(label, from);
  if (at == std::string::npos) return "(missing " + label + ")";
  const size_t colon = out.find(": ", at) + 2;
  return out.substr(colon, out.find('\n', colon) - colon);
}

// The final report's figures of one size, as printed.
struct PrintedSize {
  long long n0 = 0, entries = 0, stream = 0, reference = 0, falsePositives = 0, falseNegatives = 0;
};

inline std::vector<PrintedSize> parseFinalReport(const std::string& out) {
  std::vector<PrintedSize> sizes;
  const size_t report = out.find("Final Result\n");
  for (size_t at = out.find("\nSize ", report); at != std::string::npos; at = out.find("\nSize ", at + 1)) {
    PrintedSize s;
    s.n0 = std::stoll(printedValue(out, "  n0 ", at));
    s.entries = std::stoll(printedValue(out, "  no. of entries stored", at));
    s.stream = std::stoll(printedValue(out, "  No. of Stream Output", at));
    s.reference = std::stoll(printedValue(out, "  No. of BOMO Output", at));
    s.falsePositives = std::stoll(printedValue(out, "  No. of false positives", at));
    s.falseNegatives = std::stoll(printedValue(out, "  No. of false negatives", at));
    sizes.push_back(s);
  }
  return sizes;
}

// "User time" and "System time" of the stream part and of the reference run,
// as printed (the numbers only).
struct PrintedTimes {
  std::string streamUser, streamSystem, referenceUser, referenceSystem;
};

inline PrintedTimes parseTimes(const std::string& out) {
  const size_t stream = out.rfind("User time : ", out.find("Stream Result\n"));
  const size_t reference = out.find("User time : ", out.find("processing BOMO...\n"));
  auto number = [&](const char* label, size_t from) {
    std::string value = printedValue(out, label, from);
    return value.substr(0, value.find(' '));
  };
  return {number("User time", stream), number("System time", stream), number("User time", reference),
          number("System time", reference)};
}

}  // namespace skarnel::e2e
