// The stream's settings: the defaults, a configuration file, the settings
// given in place of either, and the faults of each.
#include "tools/stream/stream_params.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/base/errors.h"
#include "support/config_text.h"
#include "support/files.h"

namespace skarnel::tools {
namespace {

TEST(StreamParams, WithoutAConfigurationTheImportDefaultsHold) {
  // No file and no settings, so every value below is a default except the last argument, which
  // comes back as threads.
  const StreamSettings s = streamSettingsFor(std::nullopt, {}, 3);
  EXPECT_EQ(s.K, 10);
  EXPECT_EQ(s.expectedK, 3);
  EXPECT_EQ(s.D, 5);
  // Compared as a float because the double may carry the digits of a widened 0.1f.
  EXPECT_FLOAT_EQ(static_cast<float>(s.sigma), 0.1f);
  EXPECT_EQ(s.R, 1000);
  EXPECT_EQ(s.noOfBatch, 4);
  EXPECT_EQ(s.numItem, kDefaultStreamItems);
  // Left unset, not given a number, so the code that uses it can tell that no limit was asked for.
  EXPECT_FALSE(s.maxTransSize.has_value());
  EXPECT_EQ(s.threads, 3);
}

TEST(StreamParams, SettingsReplaceTheDefaultsAndTheFileAndTheLastOfANameWins) {
  // K and N name the same setting, so N=6, coming later, replaces K=4.
  const StreamSettings s = streamSettingsFor(
      std::nullopt, {"K=4", "R=50", "N=6", "sigma=0.25", "maxTransSize=9", "numItem=30", "noOfBatch=2"}, 0);
  EXPECT_EQ(s.K, 6);
  EXPECT_EQ(s.R, 50);
  EXPECT_FLOAT_EQ(static_cast<float>(s.sigma), 0.25f);
  EXPECT_EQ(s.maxTransSize, 9);
  EXPECT_EQ(s.numItem, 30);
  EXPECT_EQ(s.noOfBatch, 2);

  // The file's values hold wherever no setting is given: only D is replaced here, and R and
  // numItem differ from the defaults, which shows that they were read.
  const e2e::TempFile config("configSample.txt", e2e::configText(e2e::eightTransactionTokens()));
  const StreamSettings fromFile = streamSettingsFor(config.path, {"D=2"}, 0);
  EXPECT_EQ(fromFile.K, 3);
  EXPECT_EQ(fromFile.expectedK, 2);
  EXPECT_EQ(fromFile.numItem, 6);
  EXPECT_EQ(fromFile.D, 2);
  EXPECT_EQ(fromFile.R, 4);
  EXPECT_FALSE(fromFile.maxTransSize.has_value()) << "the file's maxTransSize is that of its own data";
}

TEST(StreamParams, FaultsAreOneLine) {
  struct Case {
    std::vector<std::string> settings;
    std::string message;
  };
  // Faults of a single value name --set; K=20 and numItem=10 are each valid and fail only when
  // compared with each other, so that message names no source. Tokens count from 1 in these
  // messages, which makes sigma number 13.
  const std::vector<Case> cases = {
      {{"R=0"}, "--set: R must be at least 1, got 0\n"},
      {{"sigma=abc"}, "--set: token 13 (sigma) is not a number: 'abc'\n"},
      {{"K=20", "numItem=10"}, "N > numItem\n"},
      {{"maxTransSize=0"}, "settings: maxTransSize must be at least 1, got 0\n"},
  };
  for (const Case& c : cases) {
    try {
      streamSettingsFor(std::nullopt, c.settings, 0);
      // Reached only when nothing was thrown; without it a missing fault would pass unnoticed.
      ADD_FAILURE() << "no fault for " << c.message;
    } catch (const RunError& e) {
      EXPECT_EQ(e.message(), c.message);
    }
  }
  try {
    // A configuration that was named but cannot be opened is a fault; the defaults must not step
    // in for it.
    streamSettingsFor(std::string("no/such/config.txt"), {}, 0);
    ADD_FAILURE() << "no fault for a missing configuration";
  } catch (const RunError& e) {
    EXPECT_EQ(e.message(), "no/such/config.txt: cannot be opened: No such file or directory\n");
  }
}

TEST(StreamParams, OnlyTheSettingsOfAStreamAreTaken) {
  const std::string names = "the names are K (or N), expectedK, numItem, D, maxTransSize, sigma, R, noOfBatch";
  EXPECT_EQ(streamSettingFault("K=5"), "");
  EXPECT_EQ(streamSettingFault("maxTransSize=5"), "");
  // Names that a run's configuration knows but a stream does not use get their own wording, apart
  // from names that neither knows, such as speed.
  EXPECT_EQ(streamSettingFault("numTrans=5"), "'numTrans' is not a setting of a stream; " + names);
  EXPECT_EQ(streamSettingFault("dataFile=x"), "'dataFile' is not a setting of a stream; " + names);
  EXPECT_EQ(streamSettingFault("speed=5"), "unknown name 'speed' (" + names + ")");
  // The shape of the text is judged as for a run: no '=' and an empty value each have their own
  // message.
  EXPECT_EQ(streamSettingFault("R"), "expected NAME=VALUE, got 'R'");
  EXPECT_EQ(streamSettingFault("R="), "no value for R");
}

}  // namespace
}  // namespace skarnel::tools
