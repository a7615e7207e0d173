/*
 * Covers the two halves of the memory cap: turning a size as typed into bytes and back into text,
 * and the batch callback that ends a run once its memory passes the cap.
 */
#include "tools/memory_cap.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "engine/base/errors.h"

namespace skarnel::tools {
namespace {

TEST(MemoryCap, SizesAsPeopleWriteThem) {
  // A bare number is bytes and fractions scale the unit: 1.5G is 1.5 * 2^30 = 3 * 2^29. Zero,
  // signs and exponents give no value.
  const std::vector<std::pair<std::string, std::optional<int64_t>>> rows = {
      {"512M", 512LL << 20}, {"2G", 2LL << 30},        {"1.5G", 3LL << 29},   {"100000K", 100000LL << 10},
      {"64MiB", 64LL << 20}, {"64MB", 64LL << 20},     {"4096", 4096},        {"1t", 1LL << 40},
      {"", std::nullopt},    {"M", std::nullopt},      {"0", std::nullopt},   {"-1G", std::nullopt},
      {"3x", std::nullopt},  {"1.2.3M", std::nullopt}, {"1e3", std::nullopt},
  };
  for (const auto& [text, bytes] : rows) EXPECT_EQ(parseSize(text), bytes) << text;
  EXPECT_EQ(sizeFault("2G"), "");
  EXPECT_EQ(sizeFault("3x"), "a size such as 512M, 2G or 1.5G (K, M, G, T: powers of 1024), above 0; got '3x'");
  EXPECT_EQ(shownSize(812 << 10), "812 KiB");
  EXPECT_EQ(shownSize((234LL << 20) / 10), "23.4 MiB");
  EXPECT_EQ(shownSize(3LL << 29), "1.5 GiB");
}

TEST(MemoryCap, PastTheCapTheRunEndsWithOneLineNamingTheCause) {
  Params p;
  p.config.expectedK = 4;
  p.R = 2000;
  p.sigma = 0.1;
  int drawn = 0;
  // Any running process holds more than one byte, so this cap is already passed at the first call.
  const auto onBatch = cappedBatches([&](const BatchProgress&) { ++drawn; }, 1, "1", p);
  try {
    onBatch({.batch = 3, .batches = 10});
    ADD_FAILURE() << "nothing thrown";
  } catch (const RunError& e) {
    // The amount reached differs from run to run, so only the text before and after it is
    // compared.
    EXPECT_TRUE(e.message().starts_with("--max-memory 1: the run reached ")) << e.message();
    EXPECT_TRUE(e.message().ends_with(
        " by batch 3 of 10; its memory grows with expectedK (4), R (2000) and a smaller sigma (0.1): lower expectedK "
        "or R, raise sigma, or raise --max-memory\n"))
        << e.message();
    EXPECT_EQ(e.status(), 1);
  }
  EXPECT_EQ(drawn, 1);  // the progress drawn first
  // An empty callback is accepted, and 2^50 bytes is far beyond what the test uses, so nothing is
  // thrown.
  EXPECT_NO_THROW(cappedBatches({}, int64_t{1} << 50, "1P", p)({.batch = 1, .batches = 1}));
}

}  // namespace
}  // namespace skarnel::tools
