#include "tools/results/run_report.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "engine/base/errors.h"
#include "engine/base/output.h"

namespace skarnel::tools {

namespace {

using Json = nlohmann::json;

constexpr double kBytesPerMiB = 1024.0 * 1024.0;

// Appends the printf-style text to `text`, however long it is.
[[gnu::format(printf, 2, 3)]] void appendf(std::string& text, const char* fmt, ...) {
  std::string scratch;
  va_list args;
  va_start(args, fmt);
  text += formatInto(scratch, fmt, args);
  va_end(args);
}

// A precision or recall with three decimals; "-" for null (an empty list).
std::string ratio(const Json& value) {
  if (value.is_null()) return "-";
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", value.get<double>());
  return text;
}

// A figure of a CSV row: the JSON number, or nothing for null.
std::string field(const Json& value) { return value.is_null() ? "" : value.dump(); }

long long integer(const Json& object, const char* key) { return object.at(key).get<long long>(); }
double seconds(const Json& object, const char* key) { return object.at(key).get<double>(); }

void appendHeading(std::string& text, const std::string& path, const Json& record) {
  const Json& p = record.at("parameters");
  const Json& stream = record.at("stream");
  const Json& reference = record.at("reference");
  const Json& data = record.at("data");
  appendf(text, "Run record %s\n", path.c_str());
  appendf(text, "  data       %s", data.at("file").get<std::string>().c_str());
  if (!data.at("items_file").is_null())
    appendf(text, " (names from %s)", data["items_file"].get<std::string>().c_str());
  appendf(text, ", K %lld, D %lld, sizes 1..%lld, sigma %g\n", integer(p, "N"), integer(p, "D"),
          integer(p, "expectedK"), p.at("sigma").get<double>());
  appendf(text,
          "  stream     %lld transactions in %lld batches of %lld, window of %lld batches; %.3f s user, "
          "%.3f s system, %.3f s wall\n",
          integer(stream, "transactions"), integer(stream, "batches"), integer(p, "R"), integer(p, "noOfBatch"),
          seconds(stream, "cpu_user_s"), seconds(stream, "cpu_system_s"), seconds(stream, "wall_s"));
  const long long first = integer(reference, "first");
  appendf(text, "  reference  transactions %lld..%lld; %.3f s user, %.3f s system, %.3f s wall\n", first,
          first + integer(reference, "count") - 1, seconds(reference, "cpu_user_s"), seconds(reference, "cpu_system_s"),
          seconds(reference, "wall_s"));
  appendf(text, "  peak memory %.1f MiB\n\n", static_cast<double>(integer(record, "peak_memory_bytes")) / kBytesPerMiB);
}

void appendSizeTable(std::string& text, const Json& sizes) {
  appendf(text, "%4s %9s %9s %7s %9s %6s %6s %9s %7s\n", "size", "n0", "entries", "stream", "reference", "FP", "FN",
          "precision", "recall");
  for (const Json& s : sizes)
    appendf(text, "%4lld %9lld %9lld %7zu %9zu %6lld %6lld %9s %7s\n", integer(s, "size"), integer(s, "n0"),
            integer(s, "entries_stored"), s.at("stream").size(), s.at("reference").size(),
            integer(s, "false_positives"), integer(s, "false_negatives"), ratio(s.at("precision")).c_str(),
            ratio(s.at("recall")).c_str());
}

void appendExactTable(std::string& text, const Json& sizes) {
  appendf(text, "\nAgainst the true top K (all itemsets at or above the K-th count):\n");
  appendf(text, "%24s | %-33s | %s\n", "", "stream output", "reference output");
  appendf(text, "%4s %9s %9s | %6s %6s %9s %7s | %6s %6s %9s %7s\n", "size", "K-th", "itemsets", "FP", "FN",
          "precision", "recall", "FP", "FN", "precision", "recall");
  for (const Json& s : sizes) {
    const Json& e = s.at("exact");
    const Json& r = e.at("reference_vs_exact");
    const std::string kth = e.at("kth_count").is_null() ? "-" : std::to_string(integer(e, "kth_count"));
    appendf(text, "%4lld %9s %9zu | %6lld %6lld %9s %7s | %6lld %6lld %9s %7s\n", integer(s, "size"), kth.c_str(),
            e.at("itemsets").size(), integer(e, "false_positives"), integer(e, "false_negatives"),
            ratio(e.at("precision")).c_str(), ratio(e.at("recall")).c_str(), integer(r, "false_positives"),
            integer(r, "false_negatives"), ratio(r.at("precision")).c_str(), ratio(r.at("recall")).c_str());
  }
}

std::string joined(const std::vector<std::string>& parts, const char* between) {
  std::string text;
  for (const std::string& part : parts) {
    if (!text.empty()) text += between;
    text += part;
  }
  return text;
}

// "count  ids  names" of one itemset.
void appendItemset(std::string& text, const Json& itemset) {
  std::vector<std::string> ids;
  for (const Json& id : itemset.at("items")) ids.push_back(id.dump());
  appendf(text, "  %9lld  %-16s", integer(itemset, "count"), joined(ids, " ").c_str());
  if (itemset.contains("names")) {
    std::vector<std::string> names;
    for (const Json& name : itemset["names"]) names.push_back(name.is_null() ? "?" : name.get<std::string>());
    text += "  ";
    text += joined(names, ", ");
  }
  while (!text.empty() && text.back() == ' ') text.pop_back();
  text += "\n";
}

// The stream output of one size, count descending, then items ascending.
std::vector<Json> byCount(const Json& list) {
  std::vector<Json> sorted(list.begin(), list.end());
  std::stable_sort(sorted.begin(), sorted.end(), [](const Json& a, const Json& b) {
    const long long ca = integer(a, "count"), cb = integer(b, "count");
    return ca != cb ? ca > cb : a.at("items").get<std::vector<int64_t>>() < b.at("items").get<std::vector<int64_t>>();
  });
  return sorted;
}

void appendTop(std::string& text, const Json& sizes, int32_t top) {
  for (const Json& s : sizes) {
    const std::vector<Json> sorted = byCount(s.at("stream"));
    const size_t shown = std::min(sorted.size(), static_cast<size_t>(top));
    appendf(text, "\nSize %lld: %zu of %zu stream itemsets\n", integer(s, "size"), shown, sorted.size());
    if (shown > 0) appendf(text, "  %9s  %s\n", "count", "items");
    for (size_t i = 0; i < shown; ++i) appendItemset(text, sorted[i]);
  }
}

std::string table(const std::string& path, const Json& record, int32_t top) {
  std::string text;
  appendHeading(text, path, record);
  const Json& sizes = record.at("sizes");
  appendSizeTable(text, sizes);
  const bool exact = !sizes.empty() && sizes[0].contains("exact");
  if (exact) appendExactTable(text, sizes);
  if (top > 0) appendTop(text, sizes, top);
  return text;
}

std::string csvRow(const Json& s, bool exact) {
  std::vector<std::string> fields = {field(s.at("size")),
                                     field(s.at("n0")),
                                     field(s.at("entries_stored")),
                                     std::to_string(s.at("stream").size()),
                                     std::to_string(s.at("reference").size()),
                                     field(s.at("false_positives")),
                                     field(s.at("false_negatives")),
                                     field(s.at("precision")),
                                     field(s.at("recall"))};
  if (exact) {
    const Json& e = s.at("exact");
    fields.push_back(field(e.at("kth_count")));
    fields.push_back(std::to_string(e.at("itemsets").size()));
    for (const Json* against : {&e, &e.at("reference_vs_exact")})
      for (const char* key : {"false_positives", "false_negatives", "precision", "recall"})
        fields.push_back(field(against->at(key)));
  }
  return joined(fields, ",") + "\n";
}

std::string csv(const Json& record) {
  const Json& sizes = record.at("sizes");
  const bool exact = !sizes.empty() && sizes[0].contains("exact");
  std::string text = "size,n0,entries_stored,stream,reference,false_positives,false_negatives,precision,recall";
  if (exact)
    text +=
        ",exact_kth_count,exact_itemsets,exact_false_positives,exact_false_negatives,exact_precision,"
        "exact_recall,reference_exact_false_positives,reference_exact_false_negatives,"
        "reference_exact_precision,reference_exact_recall";
  text += "\n";
  for (const Json& s : sizes) text += csvRow(s, exact);
  return text;
}

// The library's message without its "[json.exception...] " tag.
std::string plain(const char* what) {
  const char* end = std::strchr(what, ']');
  return end != nullptr && what[0] == '[' ? std::string(end + 2) : std::string(what);
}

Json readJson(const std::string& path) {
  if (std::filesystem::is_directory(path)) throw RunError(path + ": is a folder, not a run record\n", 1);
  std::ifstream in(path, std::ios::binary);
  if (!in) throw RunError(path + ": cannot be opened: " + std::strerror(errno) + "\n", 1);
  std::ostringstream text;
  text << in.rdbuf();
  try {
    return Json::parse(text.str());
  } catch (const Json::parse_error& e) {
    throw RunError(path + ": not valid JSON: " + plain(e.what()) + "\n", 1);
  }
}

}  // namespace

std::string runReport(const std::string& path, const ReportOptions& options) {
  const Json record = readJson(path);
  if (!record.is_object()) throw RunError(path + ": not a run record: expected a JSON object\n", 1);
  try {
    return options.csv ? csv(record) : table(path, record, options.top);
  } catch (const Json::exception& e) {
    throw RunError(path + ": not a run record: " + plain(e.what()) + "\n", 1);
  }
}

}  // namespace skarnel::tools
