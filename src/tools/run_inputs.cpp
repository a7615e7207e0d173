/*
 * Turns a command line request into the checked inputs of a run. prepareRun picks one of two
 * paths: prepareFrom reads the given configuration directly, or, for data alone, importedRequest
 * first converts the data in a scratch folder and prepareFrom then works on the result. One
 * RunInputs is filled step by step, so later checks rely on fields set earlier, such as itemsFile
 * and options.data. The checks here throw RunError, and the output folder is made only once they
 * have passed. Settings must have passed settingFault before overridesOf sees them.
 */
#include "tools/run_inputs.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <utility>

#include "engine/base/errors.h"
#include "tools/import/import.h"
#include "tools/import_check.h"

namespace skarnel::tools {

namespace {

// These positions index ConfigOverrides::tokens, which shares its order with kTokenNames; a change
// of that order must be carried over here.
constexpr int kDataToken = 6;  // index of dataFile
constexpr int kOutFileToken = 8;

struct Setting {
  int token = -1;
  std::string value;
};

// Splits at the first '=', so "outFile=a=b" gives the value "a=b". The token stays -1 without an
// '=', and settingFault reads a negative token as an unknown name.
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
  // withoutItems wins even over an explicit itemsFile. An explicit file is returned without
  // looking for it, so a missing one is left to readItemNames, while the default file is simply
  // skipped when absent.
  if (request.withoutItems) return "";
  if (request.itemsFile) return *request.itemsFile;
  const std::string beside = inFolder(overrides.inDir, kItemsFile);
  return std::filesystem::exists(beside) ? beside : "";
}

void checkNamesCover(const std::string& path, const ItemNames& names, int32_t numItem) {
  // Surplus names are accepted: with numItem 5, a file of 7 names passes and one of 4 throws.
  if (static_cast<int64_t>(names.size()) < numItem)
    throw RunError(
        path + ": names " + std::to_string(names.size()) + " items, but numItem is " + std::to_string(numItem) + "\n",
        1);
}

// A file of the run that an output must not name, and what it is.
struct KeptFile {
  const char* what;
  std::string path;
};

// The item names an outFile must not empty: the file read and, whatever the
// run reads, items.txt beside the configuration (the import's names).
std::vector<KeptFile> itemFiles(const RunInputs& run, const ConfigOverrides& overrides) {
  std::vector<KeptFile> files;
  if (!run.itemsFile.empty()) files.push_back({"the item names", run.itemsFile});
  const std::string beside = inFolder(overrides.inDir, kItemsFile);
  // The same file may be listed twice, which does no harm: the callers stop at the first match.
  if (std::filesystem::exists(beside)) files.push_back({"the item names", beside});
  return files;
}

[[noreturn]] void rejectNamed(const std::string& source, const std::string& subject, const KeptFile& kept,
                              const char* why) {
  throw RunError(source + ": " + subject + " names " + kept.what + " " + kept.path + ", " + why + "\n", 1);
}

// Every miner run empties outFile: not the names, not the record.
void checkOutFileApart(const RunRequest& request, const RunInputs& run, const ConfigOverrides& overrides) {
  std::vector<KeptFile> kept = itemFiles(run, overrides);
  if (!request.recordFile.empty()) kept.push_back({"the run record", request.recordFile});
  const std::string& outFile = run.params.config.outFile;
  // The message blames the place outFile was set: the command line if a setting replaced it,
  // otherwise the configuration file.
  const std::string source = overrides.tokens[kOutFileToken] ? "--set" : request.configFile;
  for (const KeptFile& file : kept)
    if (sameFile(outFile, file.path))
      rejectNamed(source, "outFile " + outFile, file, "which every miner run would empty");
}

// The record replaces its file once the run has succeeded: never one the run
// reads or writes.
void checkRecordApart(const RunRequest& request, const RunInputs& run, const ConfigOverrides& overrides) {
  std::vector<KeptFile> kept = {{"the log", inFolder(overrides.outDir, kDebugFile)},
                                {"the time file", inFolder(overrides.outDir, kTimeFile)},
                                {"the output file", run.params.config.outFile},
                                {"the configuration", request.configFile}};
  // With standard input there is no data file to protect. prepareFrom must have set options.data
  // by now.
  if (run.options.data == nullptr) kept.push_back({"the data", run.params.config.dataFile});
  for (KeptFile& file : itemFiles(run, overrides)) kept.push_back(std::move(file));
  for (const KeptFile& file : kept)
    if (sameFile(request.recordFile, file.path))
      rejectNamed("--json", request.recordFile, file,
                  "which the run reads or writes; choose another name for the record");
}

// The record is written beside its name and renamed into place: its folder
// must exist and take new files.
void checkRecordWritable(const std::string& record) {
  const std::filesystem::path folder = std::filesystem::path(record).parent_path();
  // A bare name such as "run.json" has an empty parent path, which stands for the working
  // directory.
  const std::string dir = folder.empty() ? "." : folder.string();
  std::error_code ec;
  int error = 0;
  if (!std::filesystem::exists(dir, ec))
    error = ENOENT;
  else if (!std::filesystem::is_directory(dir, ec))
    error = ENOTDIR;
  else if (::access(dir.c_str(), W_OK | X_OK) != 0)
    error = errno;
  // Write and search permission are both needed to add an entry to a folder; errno is taken right
  // after access() fails.
  if (error != 0) throw RunError(record + ": cannot be written: " + std::strerror(error) + "\n", 1);
}

void createOutDir(const std::string& dir) {
  if (dir.empty()) return;
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  // create_directories reports no error for a folder that already exists, and this second test
  // catches a path that exists as something else.
  if (!ec && !std::filesystem::is_directory(dir, ec)) ec = std::make_error_code(std::errc::not_a_directory);
  if (ec) throw RunError(dir + ": cannot create the output folder: " + ec.message() + "\n", 1);
}

}  // namespace

std::string settingFault(const std::string& text) {
  const Setting s = parseSetting(text);
  // Tested before the token, since a text without '=' also has token -1 and would otherwise be
  // reported as an unknown name.
  if (text.find('=') == std::string::npos) return "expected NAME=VALUE, got '" + text + "'";
  if (s.token < 0) return "unknown name '" + text.substr(0, text.find('=')) + "' (the names are " + knownNames() + ")";
  if (s.value.empty()) return "no value for " + std::string(kTokenNames[static_cast<size_t>(s.token)]);
  return "";
}

ConfigOverrides overridesOf(const RunRequest& request) {
  ConfigOverrides o;
  for (const std::string& text : request.settings) {
    Setting s = parseSetting(text);
    // Overwriting the slot is what lets a later setting of the same name win. A token of -1 would
    // become a huge index here, hence the precondition.
    o.tokens[static_cast<size_t>(s.token)] = std::move(s.value);
  }
  // Placed after the loop so that the request's data beats a dataFile given among the settings.
  if (request.data) o.tokens[kDataToken] = *request.data;
  o.inDir = std::filesystem::path(request.configFile).parent_path().string();
  o.outDir = request.outDir;
  return o;
}

ScratchFolder::ScratchFolder() {
  std::error_code ec;
  std::string pattern = (std::filesystem::temp_directory_path(ec) / "skarnel-run-XXXXXX").string();
  // mkdtemp replaces the X's in `pattern` with the name it made, so the string is the real path
  // afterwards. It is not called when the temporary folder lookup failed, and the message then
  // uses that error instead of errno.
  if (ec || ::mkdtemp(pattern.data()) == nullptr)
    throw RunError("cannot make a temporary folder for the imported data: " +
                       std::string(std::strerror(ec ? ec.value() : errno)) + "\n",
                   1);
  path_ = pattern;
}

ScratchFolder::~ScratchFolder() {
  std::error_code ec;
  // The error_code form keeps a failed removal from throwing out of the destructor; what could not
  // be removed stays behind.
  std::filesystem::remove_all(path_, ec);
}

bool runsFromDataAlone(const RunRequest& request) {
  // The name is compared as text, so another spelling of the default path does not count as the
  // default.
  return request.data && *request.data != kStandardInput && request.configFile == kConfigFile &&
         !std::filesystem::exists(request.configFile);
}

namespace {

// The data imported into a scratch folder, and the request that runs it.
RunRequest importedRequest(const RunRequest& request, RunInputs& run) {
  // Stored in the caller's `run` before importing, so that the folder is removed if the import
  // throws and otherwise lives as long as the RunInputs.
  run.imported = std::make_shared<ScratchFolder>();
  ImportOptions options;
  options.input = *request.data;
  if (!request.format.empty()) options.format = formatNamed(request.format);
  options.outDir = run.imported->path();
  importDataset(options);
  run.importedFrom = *request.data;
  RunRequest fromImport = request;
  fromImport.configFile = (run.imported->path() / kConfigFile).string();
  // Left set, the data would override dataFile in overridesOf, and the run would read the raw
  // input instead of the imported copy.
  fromImport.data.reset();
  return fromImport;
}

RunInputs prepareFrom(const RunRequest& request, std::FILE* input, RunInputs run) {
  const ConfigOverrides overrides = overridesOf(request);
  run.params = skarnel_input(request.configFile, overrides);
  verifyImportCheck(overrides.inDir.empty() ? "." : overrides.inDir);
  if (overrides.tokens[kDataToken] == kStandardInput) run.options.data = input;
  run.itemsFile = itemsFileOf(request, overrides);
  if (!run.itemsFile.empty()) {
    run.itemNames = readItemNames(run.itemsFile);
    checkNamesCover(run.itemsFile, run.itemNames, run.params.noOfItem);
  }
  // Needs run.itemsFile and the final outFile, so it follows both the configuration and the names.
  checkOutFileApart(request, run, overrides);
  if (!request.recordFile.empty()) {
    checkRecordApart(request, run, overrides);
    checkRecordWritable(request.recordFile);
  }
  createOutDir(request.outDir);
  return run;
}

}  // namespace

RunInputs prepareRun(const RunRequest& request, std::FILE* input) {
  RunInputs run;
  if (!runsFromDataAlone(request)) return prepareFrom(request, input, std::move(run));
  // Fills `run` by reference, so this must come before `run` is moved into prepareFrom.
  const RunRequest fromImport = importedRequest(request, run);
  return prepareFrom(fromImport, input, std::move(run));
}

}  // namespace skarnel::tools
