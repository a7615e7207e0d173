// The settings of a stream as the command line gives them: a configuration
// file or the defaults import writes, with NAME=VALUE settings in place of
// their values.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/stream/stream_settings.h"

namespace skarnel::tools {

// The defaults of a stream without a configuration: what import writes
// (K 10, expectedK 3, D 5, sigma 0.1, R 1000, noOfBatch 4), and room for a
// million distinct items.
inline constexpr int32_t kDefaultStreamItems = 1000000;

// "" when `text` is a setting a stream takes: NAME=VALUE with NAME one of
// N (or K), expectedK, numItem, D, maxTransSize, sigma, R, noOfBatch and a
// VALUE; otherwise what is wrong with it, in a few words.
std::string streamSettingFault(const std::string& text);

// The settings: the values of `configFile` (its tokens read and checked as
// the run reads them; the files it names are not looked at) or the
// defaults, then `settings` in order (a later one of a name wins), checked
// as a configuration's token and named "--set" in a fault. maxTransSize is
// set only by a setting: a configuration's value is that of its own data
// file, and left unset the observation bound takes the longest transaction
// of the first batch. Throws RunError (status 1) with one line.
// REQUIRES: streamSettingFault is "" for every setting.
StreamSettings streamSettingsFor(const std::optional<std::string>& configFile, const std::vector<std::string>& settings,
                                 int32_t threads);

}  // namespace skarnel::tools
