/*
 * Checks how NAME=VALUE settings are judged and then laid over a configuration. A setting's fault
 * comes back as text, empty when there is none; accepted settings become optional tokens, one slot
 * per configuration value, where an empty slot leaves that value alone.
 */
#include "tools/run_inputs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace skarnel::tools {
namespace {

TEST(RunInputs, SettingFaults) {
  const std::vector<std::pair<std::string, std::string>> rows = {
      {"sigma=0.05", ""},
      {"dataFile=my data.txt", ""},
      {"outFile=a=b", ""},  // the first '=' ends the name
      {"sigma", "expected NAME=VALUE, got 'sigma'"},
      {"sigma=", "no value for sigma"},
      {"=3",
       "unknown name '' (the names are N, expectedK, minSupport, numItem, numTrans, decreaseRate, "
       "dataFile, treeFile, outFile, D, maxTransSize, noOfTransRead, sigma, R, noOfBatch)"},
      {"K=3",
       "unknown name 'K' (the names are N, expectedK, minSupport, numItem, numTrans, decreaseRate, "
       "dataFile, treeFile, outFile, D, maxTransSize, noOfTransRead, sigma, R, noOfBatch)"},
  };
  for (const auto& [text, fault] : rows) EXPECT_EQ(settingFault(text), fault) << text;
}

TEST(RunInputs, OverridesOfARequest) {
  RunRequest request;
  request.configFile = "runs/a/cfg.txt";
  request.outDir = "out";
  // R is given twice and the later 5 must win; the value of outFile keeps its second '='.
  request.settings = {"R=7", "outFile=a=b", "R=5", "dataFile=x.txt"};
  request.data.emplace(kStandardInput);
  const ConfigOverrides o = overridesOf(request);
  // Slots count from 0 in the order of the names listed in the fault above: dataFile is 6, outFile
  // 8, R 13.
  EXPECT_EQ(o.tokens[13], "5");
  EXPECT_EQ(o.tokens[8], "a=b");
  EXPECT_EQ(o.tokens[6], "-");  // --data comes after the settings
  EXPECT_FALSE(o.tokens[0].has_value());
  // The folder part of the configuration file's path.
  EXPECT_EQ(o.inDir, "runs/a");
  EXPECT_EQ(o.outDir, "out");
  // The run without arguments: nothing replaced, nothing moved.
  const ConfigOverrides none = overridesOf(RunRequest{});
  for (const auto& token : none.tokens) EXPECT_FALSE(token.has_value());
  EXPECT_EQ(none.inDir, "");
  EXPECT_EQ(none.outDir, "");
}

}  // namespace
}  // namespace skarnel::tools
