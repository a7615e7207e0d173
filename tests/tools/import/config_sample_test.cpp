#include "tools/import/config_sample.h"

#include <gtest/gtest.h>

#include "engine/config.h"
#include "engine/stream/reference_range.h"
#include "support/files.h"

namespace skarnel::tools {
namespace {

TEST(ImportConfigSample, TextInTheConventionalLayout) {
  EXPECT_EQ(configSampleText(configSampleFor({169, 9835, 32})),
            "10 3 0.01 169 9835 0.5\ndata.txt tree.txt out.txt\n5\n32\n9830\n0.1\n983\n4\n");
}

// Every shape, small ones above all, gives a configuration that the run
// accepts and whose batches and reference range fit in the data.
TEST(ImportConfigSample, PassesTheRunsChecksForEveryShape) {
  e2e::TempDir dir;
  const std::string path = (dir / "configSample.txt").string();
  for (int32_t numTrans : {1, 2, 3, 4, 5, 9, 10, 11, 39, 40, 41, 99, 8124, 100000}) {
    for (int32_t numItem : {1, 2, 9, 10, 11, 500}) {
      for (int32_t longest : {1, 2, 3, 4, 40}) {
        if (longest > numItem) continue;
        SCOPED_TRACE(std::to_string(numTrans) + " " + std::to_string(numItem) + " " + std::to_string(longest));
        const ConfigSample sample = configSampleFor({numItem, numTrans, longest});
        dir.write("configSample.txt", configSampleText(sample));
        const Params p = skarnel_input(path);
        // Whole batches only, as many as fit: the final window is the reference range.
        EXPECT_EQ(p.noOfTransRead % p.R, 0);
        EXPECT_GT(p.noOfTransRead + p.R, numTrans);
        EXPECT_EQ(referenceRange(p).end(), p.noOfTransRead);
        EXPECT_LE(int64_t{p.noOfBatch} * p.R, numTrans);
        EXPECT_LE(p.config.expectedK, longest);
        EXPECT_EQ(p.maxTransSize, longest);
        EXPECT_EQ(p.config.N, std::min(10, numItem));
        EXPECT_EQ(p.R, std::max(1, numTrans / 10));
      }
    }
  }
}

}  // namespace
}  // namespace skarnel::tools
