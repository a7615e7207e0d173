// Recorded run JSON for the sweep's tests: two sizes whose figures follow the
// values of sigma and R, in the layout that `skarnel run --json` writes.
#pragma once

#include <string>

namespace skarnel::testing {

struct RecordValues {
  std::string sigma;
  std::string R;
  bool exact = false;
};

// The record of a run with `values`, in the form `run --json` writes (the
// parameters N, dataFile, sigma, R, expectedK 2, D 5 and noOfBatch 4):
// data ../examples/mushroom.txt; size 1 with
// n0 R, R/4 entries, two itemsets in both lists (precision and recall 1);
// size 2 with n0 2R, R + 100 entries, three stream itemsets and an empty
// reference (precision 0, recall null); with `exact`, the exact figures and
// the reference against them.
inline std::string recordJson(const RecordValues& values) {
  const int r = std::stoi(values.R);
  const std::string exact1 = values.exact ? R"(,
      "exact": {"kth_count": 5000, "itemsets": [{"items": [1], "count": 6000}, {"items": [2], "count": 5000}],
                "false_positives": 0, "false_negatives": 0, "precision": 1.0, "recall": 1.0,
                "reference_vs_exact": {"false_positives": 0, "false_negatives": 0, "precision": 1.0, "recall": 1.0}})"
                                          : "";
  const std::string exact2 = values.exact ? R"(,
      "exact": {"kth_count": 7288, "itemsets": [{"items": [1, 2], "count": 7300}, {"items": [2, 3], "count": 7288}],
                "false_positives": 1, "false_negatives": 0, "precision": 0.6666666666666666, "recall": 1.0,
                "reference_vs_exact": {"false_positives": 0, "false_negatives": 2, "precision": null, "recall": 0.0}})"
                                          : "";
  return R"({
  "parameters": {"N": 10, "dataFile": "mushroom.txt", "sigma": )" +
         values.sigma + R"(, "R": )" + values.R + R"(,
                 "expectedK": 2, "D": 5, "noOfBatch": 4},
  "data": {"file": "../examples/mushroom.txt", "items_file": null},
  "stream": {"transactions": 8000, "batches": 10, "cpu_user_s": 0.25, "cpu_system_s": 0.015, "wall_s": 0.3,
             "transactions_per_s": 26666.7},
  "reference": {"first": 4800, "count": 3200, "cpu_user_s": 0.01, "cpu_system_s": 0.0, "wall_s": 0.01},
  "peak_memory_bytes": 4096000,
  "sizes": [
    {"size": 1, "n0": )" +
         values.R + R"(, "entries_stored": )" + std::to_string(r / 4) + R"(,
      "stream": [{"items": [1], "count": 6000}, {"items": [2], "count": 5000}],
      "reference": [{"items": [1], "count": 2400}, {"items": [2], "count": 2000}],
      "false_positives": 0, "false_negatives": 0, "precision": 1.0, "recall": 1.0)" +
         exact1 + R"(},
    {"size": 2, "n0": )" +
         std::to_string(2 * r) + R"(, "entries_stored": )" + std::to_string(r + 100) + R"(,
      "stream": [{"items": [1, 2], "count": 7300}, {"items": [1, 3], "count": 7000}, {"items": [2, 3], "count": 6900}],
      "reference": [],
      "false_positives": 3, "false_negatives": 0, "precision": 0.0, "recall": null)" +
         exact2 + R"(}
  ]
}
)";
}

}  // namespace skarnel::testing
