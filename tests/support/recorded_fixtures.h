// The recorded runs of tests/fixtures: their inputs, and the check that a run
// gave every recorded output (standard output and time.txt with the CPU
// times masked, debug.txt, the empty outFile and the status).
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/e2e_util.h"

namespace skarnel::e2e {

struct Fixture {
  const char* name;
  std::vector<const char*> inputs;  // configSample.txt, then the data file
  const char* dataFile() const { return inputs.back(); }
};

inline const std::vector<Fixture>& recordedFixtures() {
  static const std::vector<Fixture> fixtures = {
      {"sliding-window", {"configSample.txt", "data.txt"}},     {"pruning", {"configSample.txt", "data.txt"}},
      {"expiry-diagnostics", {"configSample.txt", "data.txt"}}, {"no-candidate-size", {"configSample.txt", "data.txt"}},
      {"no-batch", {"configSample.txt", "data.txt"}},           {"groceries", {"configSample.txt", "groceries.txt"}},
      {"zero-candidates", {"configSample.txt", "data.txt"}},
  };
  return fixtures;
}

// The recorded fixture called `name`; throws when there is none.
inline const Fixture& recordedFixture(const std::string& name) {
  for (const Fixture& f : recordedFixtures())
    if (f.name == name) return f;
  throw std::invalid_argument("no recorded fixture " + name);
}

// The fixture's name as a test name.
inline std::string testName(const Fixture& f) {
  std::string name = f.name;
  std::replace(name.begin(), name.end(), '-', '_');
  return name;
}

// Copies the inputs of `f` into `dir`.
inline void copyInputs(const Fixture& f, const std::filesystem::path& dir) {
  for (const char* input : f.inputs) std::filesystem::copy_file(fixture(f.name) / input, dir / input);
}

// `r` and the files in `outDir` are those recorded for `f`.
inline void expectRecordedOutputs(const Fixture& f, const RunResult& r, const std::filesystem::path& outDir) {
  const std::filesystem::path expected = fixture(f.name) / "expected";
  EXPECT_EQ(r.status, std::stoi(readFile(expected / "status")));
  EXPECT_EQ(maskCpuTimes(r.out), readFile(expected / "stdout.txt"));
  EXPECT_EQ(readFile(outDir / "debug.txt"), readFile(expected / "debug.txt"));
  EXPECT_EQ(maskCpuTimes(readFile(outDir / "time.txt")), readFile(expected / "time.txt"));
  EXPECT_EQ(readFile(outDir / "out.txt"), "");
}

}  // namespace skarnel::e2e
