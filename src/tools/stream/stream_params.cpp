/*
 * Turns NAME=VALUE texts into a stream's settings in two stages. streamSettingFault checks each
 * text by itself. streamSettingsFor then files the values by token index, parses a configuration
 * file or the built-in text with them in place, and derives the settings, taking the first stage
 * as done.
 */
#include "tools/stream/stream_params.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "engine/base/errors.h"
#include "engine/base/output.h"
#include "engine/config.h"

namespace skarnel::tools {

namespace {

// The tokens a stream reads; the others describe a finite file.
constexpr std::array<std::string_view, 8> kStreamTokens = {"N",     "expectedK", "numItem",  "D", "maxTransSize",
                                                           "sigma", "R",         "noOfBatch"};
// Must be the index tokenIndex gives maxTransSize, as overrides are stored by it; counting
// kDefaults from 0, it is the 0 after the 5.
constexpr size_t kMaxTransSizeToken = 10;

// A configuration of the defaults: no total (the largest numTrans, none of
// it read) and no files.
constexpr const char* kDefaults = "10 3 0.01 1000000 2147483647 0.5\n- - -\n5\n0\n0\n0.1\n1000\n4\n";

std::string knownNames() { return "K (or N), expectedK, numItem, D, maxTransSize, sigma, R, noOfBatch"; }

// The token index of a setting's name (K is N), or -1.
int streamToken(std::string_view name) {
  if (name == "K") return 0;
  for (std::string_view known : kStreamTokens)
    if (name == known) return tokenIndex(name);
  return -1;
}

// Each text must have passed streamSettingFault: an unknown name gives -1, which the cast makes a
// huge index. The first '=' splits, so "R=1=2" gives R the value "1=2".
ConfigOverrides overridesOf(const std::vector<std::string>& settings) {
  ConfigOverrides o;
  for (const std::string& text : settings) {
    const size_t equals = text.find('=');
    o.tokens[static_cast<size_t>(streamToken(std::string_view(text).substr(0, equals)))] = text.substr(equals + 1);
  }
  return o;
}

FilePtr openConfig(const std::optional<std::string>& configFile) {
  // The cast is only for fmemopen's signature: mode "r" never writes to the constant text.
  std::FILE* f = configFile ? std::fopen(configFile->c_str(), "r")
                            : ::fmemopen(const_cast<char*>(kDefaults), std::strlen(kDefaults), "r");
  if (f == nullptr)
    throw RunError(
        (configFile ? *configFile : std::string("the defaults")) + ": cannot be opened: " + std::strerror(errno) + "\n",
        1);
  return FilePtr(f);
}

}  // namespace

std::string streamSettingFault(const std::string& text) {
  const size_t equals = text.find('=');
  if (equals == std::string::npos) return "expected NAME=VALUE, got '" + text + "'";
  const std::string name = text.substr(0, equals);
  if (streamToken(name) < 0) {
    if (tokenIndex(name) >= 0) return "'" + name + "' is not a setting of a stream; the names are " + knownNames();
    return "unknown name '" + name + "' (the names are " + knownNames() + ")";
  }
  if (equals + 1 == text.size()) return "no value for " + name;
  return "";
}

StreamSettings streamSettingsFor(const std::optional<std::string>& configFile, const std::vector<std::string>& settings,
                                 int32_t threads) {
  const ConfigOverrides overrides = overridesOf(settings);
  const FilePtr file = openConfig(configFile);
  const Params params = parseParams(file.get(), configFile ? *configFile : "the defaults", overrides);
  StreamSettings s = streamSettingsOf(params);
  // Asks the overrides, because the parsed value does not tell whether a setting or the
  // configuration gave it.
  if (!overrides.tokens[kMaxTransSizeToken]) s.maxTransSize.reset();
  s.threads = threads;
  // Comes last, so the check sees the cleared maxTransSize and the thread count.
  checkSettings(s);
  return s;
}

}  // namespace skarnel::tools
