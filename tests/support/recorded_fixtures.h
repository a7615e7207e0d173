// The recorded runs in tests/fixtures: each folder holds its inputs and, under
// expected/, what the run printed and wrote.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

namespace skarnel::e2e {

struct Fixture {
  const char* name;
  std::vector<const char*> inputs;  // files copied into the working directory
};

inline const std::vector<Fixture>& recordedFixtures() {
  static const std::vector<Fixture> all = {
      {"sliding-window", {"configSample.txt", "data.txt"}},
      {"pruning", {"configSample.txt", "data.txt"}},
      {"expiry-diagnostics", {"configSample.txt", "data.txt"}},
      {"no-candidate-size", {"configSample.txt", "data.txt"}},
      {"no-batch", {"configSample.txt", "data.txt"}},
      {"groceries", {"configSample.txt", "groceries.txt"}},
  };
  return all;
}

// A fixture's name as a test name ("sliding_window").
inline std::string testName(const Fixture& f) {
  std::string name = f.name;
  std::replace(name.begin(), name.end(), '-', '_');
  return name;
}

}  // namespace skarnel::e2e
