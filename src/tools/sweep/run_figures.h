// The figures of one run as its JSON record gives them, read back for the
// sweep's table and plots.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tools/results/record_reader.h"

namespace skarnel::sweep {

// How one output compares with the exact top K of its size.
struct VersusExact {
  int64_t falsePositives = 0;
  int64_t falseNegatives = 0;
  std::optional<double> precision;  // none when the list compared is empty
  std::optional<double> recall;
};

// The exact top K of a size, present when the run was made with --exact.
struct ExactFigures {
  int64_t kthCount = 0;                  // 0 when no itemset of the size occurs
  int64_t itemsets = 0;                  // length of the exact list
  VersusExact stream;                    // the stream output against it
  std::optional<VersusExact> reference;  // the reference output against it, when recorded
};

// One size of a run.
struct SizeFigures {
  int64_t size = 0;  // number of items, from 1
  int64_t n0 = 0;
  int64_t entriesStored = 0;
  int64_t streamLength = 0;
  int64_t referenceLength = 0;
  int64_t falsePositives = 0;
  int64_t falseNegatives = 0;
  std::optional<double> precision;
  std::optional<double> recall;
  std::optional<ExactFigures> exact;
};

// A parameter as the run used it.
using RecordedParameter = tools::RecordParameter;

// One run.
struct RunFigures {
  std::string dataFile;
  std::vector<RecordedParameter> parameters;  // in the record's order
  double streamCpuSeconds = 0;                // user + system
  double streamWallSeconds = 0;
  int64_t peakMemoryBytes = 0;
  std::vector<SizeFigures> sizes;
};

// Reads the run record at `path`, checked as tools::readRunRecord checks it.
// Throws RunError (status 1) with one line naming the file and what is
// missing or malformed.
RunFigures readRunFigures(const std::filesystem::path& path);

// As readRunFigures, from the record's text; `source` names it in messages.
RunFigures parseRunFigures(const std::string& text, const std::string& source);

}  // namespace skarnel::sweep
