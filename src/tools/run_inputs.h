// What a run of the command line starts from: the configuration with the
// values given on the command line in place of the file's, where the
// transactions come from, where the files go, and the item names.
#pragma once

#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/config.h"
#include "engine/stream/run_result.h"
#include "tools/item_names.h"

namespace skarnel::tools {

// The file name that reads the transactions from standard input.
inline constexpr const char* kStandardInput = "-";
// The item names read by default, from the configuration file's folder.
inline constexpr const char* kItemsFile = "items.txt";

// A run as the command line asks for it. The defaults are the run without
// arguments: configSample.txt in the working directory, as it stands.
struct RunRequest {
  std::string configFile = kConfigFile;
  std::string outDir;                    // debug.txt, time.txt, outFile; "" = working directory
  std::optional<std::string> data;       // in place of dataFile; kStandardInput: standard input
  std::vector<std::string> settings;     // "NAME=VALUE" each; a later one of a name wins
  std::optional<std::string> itemsFile;  // none: kItemsFile beside configFile when present
  bool withoutItems = false;             // no item names, whatever is present
  std::string recordFile;                // the run record (--json); "" = none
  std::string format;                    // the data's layout without a configuration; "" = guessed
};

// A folder of its own under the system's temporary folder, removed with
// everything in it when the object goes.
class ScratchFolder {
 public:
  // Throws RunError (status 1) when the folder cannot be made.
  ScratchFolder();
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// What the run is given once its inputs are read and checked.
struct RunInputs {
  Params params;          // the configuration with every override applied
  RunOptions options;     // options.data: standard input when the data is "-"
  std::string itemsFile;  // where `itemNames` came from; "" when none was read
  ItemNames itemNames;    // itemNames[id]; empty without an items file
  // Without a configuration file: the data as the user named it, and the
  // folder its import went to (data, names, configuration), kept for the run.
  std::string importedFrom;
  std::shared_ptr<ScratchFolder> imported;
};

// True when the run is to start from its data alone: --data names a file
// (not "-") and the configuration file is the default one, which is absent.
bool runsFromDataAlone(const RunRequest& request);

// "" when `text` is a valid "NAME=VALUE" setting (NAME one of kTokenNames,
// VALUE not empty), otherwise what is wrong with it, in a few words.
std::string settingFault(const std::string& text);

// The overrides of `request`: its settings in order, then `data` as dataFile;
// the file's own names resolve against its folder, outFile and the run's
// files go to outDir.
// REQUIRES: settingFault is "" for every setting.
ConfigOverrides overridesOf(const RunRequest& request);

// Reads and checks the configuration with the overrides, then the import's
// check of the configuration file's folder (verifyImportCheck), then the item
// names, then that no output names a file the run keeps, then creates outDir when it
// is missing. Throws RunError (status 1): the configuration's faults; the check's; the item
// file's; "<items>: names <n> items, but numItem is <m>" when it names fewer
// than numItem; outFile naming the item names (the file read, or items.txt
// beside the configuration) or the record; the record naming the log, the
// time file, outFile, the data, the configuration or the item names (each
// compared by identity, as sameFile does); "<record>: cannot be written:
// <reason>" when the record's folder is missing or closed; "<dir>: cannot
// create the output folder: <reason>". Nothing is created before the last.
// `input` is the stream of "-" (borrowed).
// When runsFromDataAlone, the data is first imported (any layout `import`
// reads; request.format as its --format) into a scratch folder, and the run
// starts from the configuration the import wrote there, with its names and
// the request's settings; the import's faults are thrown as it throws them.
RunInputs prepareRun(const RunRequest& request, std::FILE* input = stdin);

}  // namespace skarnel::tools
