// The files and folders a sweep makes in its --out-dir, and the list of
// them it leaves there, so that a later sweep into the same folder removes
// exactly those and never a file of the user's.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace skarnel::sweep {

// The list of a sweep's own outputs, one name per line, in its folder.
inline constexpr const char* kOutputsList = ".skarnel-sweep";

// Whether `name` (a name in the folder, no path) is one a sweep makes: the
// table, the runs' or plots' folder, or an image of a plot (finished or
// partial).
bool isSweepOutput(const std::string& name);

// Before a sweep into `dir`: removes every output that an earlier sweep
// listed there, then the list. Throws RunError (status 1), removing
// nothing, when `dir` holds a sweep output that no list names (an earlier
// sweep that was not listed, or the user's own file of that name), or when
// the list names anything but sweep outputs.
void clearEarlierOutputs(const std::filesystem::path& dir);

// Writes the list of `names` (sweep outputs) into `dir`, replacing it.
// Throws RunError (status 1) when it cannot be written.
void listOutputs(const std::filesystem::path& dir, const std::vector<std::string>& names);

}  // namespace skarnel::sweep
