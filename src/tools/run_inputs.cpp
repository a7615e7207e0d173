#include "tools/run_inputs.h"

#include <filesystem>
#include <system_error>

#include "engine/base/errors.h"
#include "tools/import_check.h"

namespace skarnel::tools {

namespace {

constexpr int kDataToken = 6;  // index of dataFile

struct Setting {
  int token = -1;
  std::string value;
};

Setting parseSetting(const std::string& text) {
  const size_t equals = text.find('=');
  if (equals == std::string::npos) return {};
  return {tokenIndex(std::string_view(text).substr(0, equals)), text.substr(equals + 1)};
}

std::string knownNames() {
  std::string names;
  for (const char* name : kTokenNames) names += std::string(names.empty() ? "" : ", ") + name;
  return names;
}

// The item file of the run, "" for none.
std::string itemsFileOf(const RunRequest& request, const ConfigOverrides& overrides) {
  if (request.withoutItems) return "";
  if (request.itemsFile) return *request.itemsFile;
  const std::string beside = inFolder(overrides.inDir, kItemsFile);
  return std::filesystem::exists(beside) ? beside : "";
}

void checkNamesCover(const std::string& path, const ItemNames& names, int32_t numItem) {
  if (static_cast<int64_t>(names.size()) < numItem)
    throw RunError(
        path + ": names " + std::to_string(names.size()) + " items, but numItem is " + std::to_string(numItem) + "\n",
        1);
}

void createOutDir(const std::string& dir) {
  if (dir.empty()) return;
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (!ec && !std::filesystem::is_directory(dir, ec)) ec = std::make_error_code(std::errc::not_a_directory);
  if (ec) throw RunError(dir + ": cannot create the output folder: " + ec.message() + "\n", 1);
}

}  // namespace

std::string settingFault(const std::string& text) {
  const Setting s = parseSetting(text);
  if (text.find('=') == std::string::npos) return "expected NAME=VALUE, got '" + text + "'";
  if (s.token < 0) return "unknown name '" + text.substr(0, text.find('=')) + "' (the names are " + knownNames() + ")";
  if (s.value.empty()) return "no value for " + std::string(kTokenNames[static_cast<size_t>(s.token)]);
  return "";
}

ConfigOverrides overridesOf(const RunRequest& request) {
  ConfigOverrides o;
  for (const std::string& text : request.settings) {
    Setting s = parseSetting(text);
    o.tokens[static_cast<size_t>(s.token)] = std::move(s.value);
  }
  if (request.data) o.tokens[kDataToken] = *request.data;
  o.inDir = std::filesystem::path(request.configFile).parent_path().string();
  o.outDir = request.outDir;
  return o;
}

RunInputs prepareRun(const RunRequest& request, std::FILE* input) {
  RunInputs run;
  const ConfigOverrides overrides = overridesOf(request);
  run.params = skarnel_input(request.configFile, overrides);
  verifyImportCheck(overrides.inDir.empty() ? "." : overrides.inDir);
  if (overrides.tokens[kDataToken] == kStandardInput) run.options.data = input;
  run.itemsFile = itemsFileOf(request, overrides);
  if (!run.itemsFile.empty()) {
    run.itemNames = readItemNames(run.itemsFile);
    checkNamesCover(run.itemsFile, run.itemNames, run.params.noOfItem);
  }
  createOutDir(request.outDir);
  return run;
}

}  // namespace skarnel::tools
