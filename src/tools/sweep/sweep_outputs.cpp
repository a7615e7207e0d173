/*
 * Decides what a new sweep may delete from its output folder. A name must both look like a sweep
 * output and stand in the list left there; a name that meets only one of the two stops the sweep
 * with an error. All checks come before the first removal, so a refusal leaves the folder as it
 * was.
 */
#include "tools/sweep/sweep_outputs.h"

#include <algorithm>
#include <set>
#include <sstream>

#include "engine/base/errors.h"
#include "tools/atomic_file.h"
#include "tools/sweep/plots.h"

namespace skarnel::sweep {

namespace {

namespace fs = std::filesystem;

const char* const kFixedOutputs[] = {"sweep.csv", "runs", "plots"};

// "<stem>.png" or "<stem>_<suffix>.png", also with ".partial".
bool isImage(const std::string& name, const std::string& stem) {
  // With the stem "f", "f.png" and "f_a.png.partial" match, but "f2.png" does not, because the
  // rest, "2.png", starts with neither ".png" nor "_".
  if (!name.starts_with(stem)) return false;
  const std::string rest = name.substr(stem.size());
  const bool image = rest.ends_with(".png") || rest.ends_with(".png.partial");
  return image && (rest.starts_with(".png") || rest.starts_with("_"));
}

std::set<std::string> listed(const fs::path& dir) {
  std::set<std::string> names;
  const std::optional<std::string> text = tools::readWholeFile(dir / kOutputsList);
  // Without a list nothing is owned, so any sweep output found in the folder is refused.
  if (!text) return names;
  std::istringstream lines(*text);
  for (std::string name; std::getline(lines, name);) {
    if (name.empty()) continue;
    // These names are later joined to `dir` and removed with their contents, so a line such as
    // "../x" must be rejected here.
    if (!isSweepOutput(name))
      throw RunError((dir / kOutputsList).string() + ": names " + quotedToken(name) +
                         ", which no sweep makes; remove the list to start afresh\n",
                     1);
    names.insert(name);
  }
  return names;
}

}  // namespace

bool isSweepOutput(const std::string& name) {
  if (std::find(std::begin(kFixedOutputs), std::end(kFixedOutputs), name) != std::end(kFixedOutputs)) return true;
  std::vector<std::string> stems = kPlotStems;
  stems.push_back(kExactPlotStem);
  // The slash test is needed because a path could otherwise begin with a stem, end in ".png" and
  // still lead out of the folder.
  return name.find('/') == std::string::npos &&
         std::any_of(stems.begin(), stems.end(), [&](const std::string& stem) { return isImage(name, stem); });
}

void clearEarlierOutputs(const fs::path& dir) {
  std::error_code error;
  if (!fs::is_directory(dir, error)) return;
  const std::set<std::string> own = listed(dir);
  for (const fs::directory_entry& entry : fs::directory_iterator(dir, error)) {
    const std::string name = entry.path().filename().string();
    // Files whose names no sweep would make are passed over and stay.
    if (isSweepOutput(name) && !own.contains(name))
      throw RunError(dir.string() + ": holds " + quotedToken(name) +
                         ", which no earlier sweep there listed as its own; remove it, or give another --out-dir\n",
                     1);
  }
  for (const std::string& name : own) {
    // A listed name that was never made is no error, which matters because names are listed before
    // the runs.
    fs::remove_all(dir / name, error);  // a symbolic link is removed, not followed
    if (error)
      throw RunError(
          (dir / name).string() + ": the earlier sweep's output cannot be removed: " + error.message() + "\n", 1);
  }
  // The list goes last: if a removal above fails, it still names what is left for the next
  // attempt.
  fs::remove(dir / kOutputsList, error);
}

void listOutputs(const fs::path& dir, const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names) text += name + "\n";
  tools::writeFileAtomically((dir / kOutputsList).string(), text);
}

}  // namespace skarnel::sweep
