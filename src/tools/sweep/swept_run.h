// One run of a sweep as the table and the plots see it.
#pragma once

#include <optional>
#include <string>

#include "tools/sweep/grid.h"
#include "tools/sweep/run_figures.h"

namespace skarnel::sweep {

struct SweptRun {
  std::string name;                   // its folder under runs/
  Combination values;                 // one per swept parameter
  std::string status;                 // "ok", or how it failed: "exit 1", "signal 9", "not started", "no record"
  std::string message;                // what went wrong, one line; empty when ok
  std::optional<RunFigures> figures;  // present exactly when ok
};

}  // namespace skarnel::sweep
