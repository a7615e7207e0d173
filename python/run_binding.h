// The configured run from Python: what `skarnel run --json` does, with the
// record handed back instead of written.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>

#include "tools/run_inputs.h"

namespace skarnel::python {

// How the run is carried out besides its request.
struct RunSettings {
  bool exact = false;              // the true top K of the final window too
  int32_t threads = 0;             // 0: one per core
  std::optional<std::string> log;  // a file for what the run prints; none: nothing is printed
};

// Throws RunError with the one line the program prints when `setting`
// ("NAME=VALUE") is not one `--set` takes.
void checkSetting(const std::string& setting);

// The run of `request`, printing into settings.log (when given) what the
// program prints, and writing debug.txt, time.txt and outFile where the
// program does. Its record, as `--json` writes it. Throws RunError with the
// program's one line (also written to the log) when the run fails.
nlohmann::ordered_json recordedRun(const tools::RunRequest& request, const RunSettings& settings);

}  // namespace skarnel::python
