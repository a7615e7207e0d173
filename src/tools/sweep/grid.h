// The grid of a parameter sweep: the swept parameters with their values,
// every combination of them, and a folder name for each.
#pragma once

#include <string>
#include <vector>

namespace skarnel::sweep {

// One swept parameter: a configuration token's name and the values it takes,
// as written by the user.
struct Parameter {
  std::string name;
  std::vector<std::string> values;  // at least one, none empty, no repeats
};

// What is wrong with the form of `setting` ("NAME=V1,V2,..."): no '=', no
// name, an empty value or a value given twice; "" when nothing is. Whether
// NAME is a parameter the run knows is not checked here.
std::string settingFault(const std::string& setting);

// Parses "NAME=V1,V2,...". Throws RunError (status 2) with "--set " and the
// fault when settingFault finds one.
Parameter parseSetting(const std::string& setting);

// Parses every setting, in order. Throws as parseSetting, and when a name is
// given twice.
std::vector<Parameter> parseSettings(const std::vector<std::string>& settings);

// One point of the grid: a value per parameter, in the parameters' order.
using Combination = std::vector<std::string>;

// Runs a sweep makes at most unless told otherwise (--max-runs).
inline constexpr size_t kDefaultMaxRuns = 1000;

// The number of combinations, without making them; SIZE_MAX when it does not fit.
size_t gridSize(const std::vector<Parameter>& parameters);

// Throws RunError (status 2) naming the number of combinations and
// --max-runs when there are more than `maxRuns`.
void checkGridSize(const std::vector<Parameter>& parameters, size_t maxRuns);

// Every combination, the first parameter varying slowest, the last fastest.
std::vector<Combination> combinations(const std::vector<Parameter>& parameters);

// "sigma-0.1_R-800": each name and value joined by '-', the pairs by '_';
// characters other than letters, digits, '.', '+' and '-' become '_'.
std::string runName(const std::vector<Parameter>& parameters, const Combination& values);

// The names of all `grid` points, in order; a name that two points share
// (after the character replacement) gets "-2", "-3", ... on its later uses.
std::vector<std::string> runNames(const std::vector<Parameter>& parameters, const std::vector<Combination>& grid);

// "NAME=VALUE" for every parameter of `values`, in order.
std::vector<std::string> assignments(const std::vector<Parameter>& parameters, const Combination& values);

}  // namespace skarnel::sweep
