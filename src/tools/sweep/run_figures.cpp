#include "tools/sweep/run_figures.h"

#include <nlohmann/json.hpp>

#include "engine/base/errors.h"
#include "tools/atomic_file.h"

namespace skarnel::sweep {

namespace {

using Json = nlohmann::ordered_json;

// A fault of the record, with the path of the key that shows it.
struct Malformed {
  std::string what;
};

const Json& member(const Json& object, const char* key, const std::string& where) {
  if (!object.is_object() || !object.contains(key)) throw Malformed{"no " + where + key};
  return object.at(key);
}

double number(const Json& object, const char* key, const std::string& where) {
  const Json& value = member(object, key, where);
  if (!value.is_number()) throw Malformed{where + key + " is not a number"};
  return value.get<double>();
}

int64_t integer(const Json& object, const char* key, const std::string& where) {
  const Json& value = member(object, key, where);
  if (!value.is_number_integer()) throw Malformed{where + key + " is not an integer"};
  return value.get<int64_t>();
}

// A ratio that is null where its list is empty.
std::optional<double> ratio(const Json& object, const char* key, const std::string& where) {
  if (member(object, key, where).is_null()) return std::nullopt;
  return number(object, key, where);
}

// The length of a list, or the number given in its place.
int64_t length(const Json& object, const char* key, const std::string& where) {
  const Json& value = member(object, key, where);
  if (value.is_array()) return static_cast<int64_t>(value.size());
  return integer(object, key, where);
}

VersusExact versus(const Json& object, const std::string& where) {
  return {integer(object, "false_positives", where), integer(object, "false_negatives", where),
          ratio(object, "precision", where), ratio(object, "recall", where)};
}

// The reference against the exact list: beside the exact object or in it.
std::optional<VersusExact> referenceVersusExact(const Json& size, const Json& exact, const std::string& where) {
  if (size.contains("reference_vs_exact")) return versus(size.at("reference_vs_exact"), where + "reference_vs_exact.");
  if (exact.contains("reference_vs_exact"))
    return versus(exact.at("reference_vs_exact"), where + "exact.reference_vs_exact.");
  return std::nullopt;
}

std::optional<ExactFigures> exactFigures(const Json& size, const std::string& where) {
  if (!size.contains("exact") || size.at("exact").is_null()) return std::nullopt;
  const Json& exact = size.at("exact");
  const std::string at = where + "exact.";
  return ExactFigures{integer(exact, "kth_count", at), length(exact, "itemsets", at), versus(exact, at),
                      referenceVersusExact(size, exact, where)};
}

SizeFigures sizeFigures(const Json& size, const std::string& where) {
  return {integer(size, "size", where),
          integer(size, "n0", where),
          integer(size, "entries_stored", where),
          length(size, "stream", where),
          length(size, "reference", where),
          integer(size, "false_positives", where),
          integer(size, "false_negatives", where),
          ratio(size, "precision", where),
          ratio(size, "recall", where),
          exactFigures(size, where)};
}

std::vector<RecordedParameter> parameters(const Json& record) {
  std::vector<RecordedParameter> all;
  for (const auto& [name, value] : member(record, "parameters", "").items())
    all.push_back({name, value.is_string() ? value.get<std::string>() : value.dump(), value.is_number()});
  return all;
}

RunFigures figures(const Json& record) {
  RunFigures run;
  run.parameters = parameters(record);
  run.dataFile = member(member(record, "data", ""), "file", "data.").get<std::string>();
  const Json& stream = member(record, "stream", "");
  run.streamCpuSeconds = number(stream, "cpu_user_s", "stream.") + number(stream, "cpu_system_s", "stream.");
  run.streamWallSeconds = number(stream, "wall_s", "stream.");
  run.peakMemoryBytes = integer(record, "peak_memory_bytes", "");
  const Json& sizes = member(record, "sizes", "");
  for (size_t i = 0; i < sizes.size(); ++i)
    run.sizes.push_back(sizeFigures(sizes.at(i), "sizes[" + std::to_string(i) + "]."));
  return run;
}

[[noreturn]] void fault(const std::string& source, const std::string& what) {
  throw RunError(source + ": not a run record: " + what + "\n", 1);
}

}  // namespace

RunFigures parseRunFigures(const std::string& text, const std::string& source) {
  try {
    return figures(Json::parse(text));
  } catch (const Malformed& e) {
    fault(source, e.what);
  } catch (const Json::exception& e) {
    fault(source, e.what());
  }
}

RunFigures readRunFigures(const std::filesystem::path& path) {
  const std::optional<std::string> text = tools::readWholeFile(path);
  if (!text) throw RunError(path.string() + ": cannot be read\n", 1);
  return parseRunFigures(*text, path.string());
}

}  // namespace skarnel::sweep
