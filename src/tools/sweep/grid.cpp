/*
 * Turns the text of --set options into parameters, multiplies their values out into combinations,
 * and derives a name and NAME=VALUE texts for each run. parseSettings makes the parameter list
 * that the other steps read. checkGridSize belongs before combinations, which builds the whole
 * grid in memory with no limit of its own. Nothing is kept between calls; the link is by position,
 * so values[i] of a combination must belong to parameters[i].
 */
#include "tools/sweep/grid.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <set>

#include "engine/base/errors.h"

namespace skarnel::sweep {

namespace {

constexpr int kUsageStatus = 2;

[[noreturn]] void badSetting(const std::string& fault) { throw RunError("--set: " + fault + "\n", kUsageStatus); }

std::vector<std::string> splitValues(const std::string& list) {
  std::vector<std::string> values;
  size_t start = 0;
  for (;;) {
    const size_t comma = list.find(',', start);
    // For the last value comma is npos, and substr cuts the huge length to what is left. "a,,b"
    // yields an empty middle value and "" yields one empty value, which is how settingFault
    // catches "N=".
    values.push_back(list.substr(start, comma - start));
    if (comma == std::string::npos) return values;
    start = comma + 1;
  }
}

char folderSafe(char c) {
  const bool kept = std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '.' || c == '+' || c == '-';
  return kept ? c : '_';
}

}  // namespace

std::string settingFault(const std::string& setting) {
  // The first '=' splits, so "a=b=c" has the value "b=c".
  const size_t equals = setting.find('=');
  if (equals == std::string::npos) return "expected NAME=V1,V2,..., got '" + setting + "'";
  if (equals == 0) return "no parameter name in '" + setting + "'";
  std::set<std::string> seen;
  for (const std::string& value : splitValues(setting.substr(equals + 1))) {
    if (value.empty()) return "an empty value in '" + setting + "'";
    // Values compare as text: 0.1 and 0.10 count as different.
    if (!seen.insert(value).second) return "the value " + value + " is given twice in '" + setting + "'";
  }
  return "";
}

Parameter parseSetting(const std::string& setting) {
  const std::string fault = settingFault(setting);
  if (!fault.empty()) badSetting(fault);
  const size_t equals = setting.find('=');
  return {setting.substr(0, equals), splitValues(setting.substr(equals + 1))};
}

std::vector<Parameter> parseSettings(const std::vector<std::string>& settings) {
  std::vector<Parameter> parameters;
  std::set<std::string> names;
  for (const std::string& setting : settings) {
    parameters.push_back(parseSetting(setting));
    if (!names.insert(parameters.back().name).second)
      badSetting(parameters.back().name + " is swept twice; give all its values in one --set");
  }
  return parameters;
}

size_t gridSize(const std::vector<Parameter>& parameters) {
  size_t size = 1;
  for (const Parameter& p : parameters) {
    // Divides before multiplying because size_t wraps silently; the empty check prevents division
    // by zero.
    if (!p.values.empty() && size > SIZE_MAX / p.values.size()) return SIZE_MAX;
    size *= p.values.size();
  }
  return size;
}

void checkGridSize(const std::vector<Parameter>& parameters, size_t maxRuns) {
  const size_t size = gridSize(parameters);
  if (size <= maxRuns) return;
  const std::string count = size == SIZE_MAX ? "more than " + std::to_string(SIZE_MAX - 1) : std::to_string(size);
  throw RunError("--set: the values make " + count + " runs, more than the " + std::to_string(maxRuns) +
                     " allowed; give fewer values, or --max-runs " + (size == SIZE_MAX ? "N" : count) +
                     " to make them all\n",
                 kUsageStatus);
}

std::vector<Combination> combinations(const std::vector<Parameter>& parameters) {
  // Starts from one empty combination, as an empty grid would never grow. With A=1,2 and B=x,y it
  // becomes {1},{2}, then {1,x},{1,y},{2,x},{2,y}.
  std::vector<Combination> grid = {{}};
  for (const Parameter& p : parameters) {
    std::vector<Combination> longer;
    for (const Combination& prefix : grid)
      for (const std::string& value : p.values) {
        longer.push_back(prefix);
        longer.back().push_back(value);
      }
    grid = std::move(longer);
  }
  return grid;
}

std::string runName(const std::vector<Parameter>& parameters, const Combination& values) {
  std::string name;
  for (size_t i = 0; i < parameters.size(); ++i) name += (i > 0 ? "_" : "") + parameters[i].name + "-" + values[i];
  // Replacing '/' keeps a value from adding a folder level to the name.
  std::transform(name.begin(), name.end(), name.begin(), folderSafe);
  return name;
}

std::vector<std::string> runNames(const std::vector<Parameter>& parameters, const std::vector<Combination>& grid) {
  std::vector<std::string> names;
  std::set<std::string> taken;
  for (const Combination& values : grid) {
    const std::string base = runName(parameters, values);
    std::string name = base;
    // The insert both tests and reserves the name. Values "a/b" and "a:b" of p both give "p-a_b",
    // so the second becomes "p-a_b-2", or "-3" if that is taken too.
    for (int copy = 2; !taken.insert(name).second; ++copy) name = base + "-" + std::to_string(copy);
    names.push_back(name);
  }
  return names;
}

std::vector<std::string> assignments(const std::vector<Parameter>& parameters, const Combination& values) {
  std::vector<std::string> out;
  // Values stay as written here, without folderSafe.
  for (size_t i = 0; i < parameters.size(); ++i) out.push_back(parameters[i].name + "=" + values[i]);
  return out;
}

}  // namespace skarnel::sweep
