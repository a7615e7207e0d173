#include "tools/import/config_sample.h"

#include <algorithm>

namespace skarnel::tools {

ConfigSample configSampleFor(const DataShape& shape) {
  ConfigSample sample;
  sample.K = std::min(kDefaultK, shape.numItem);
  sample.expectedK = std::min(kDefaultExpectedK, shape.maxTransSize);
  sample.shape = shape;
  sample.R = std::max(1, shape.numTrans / kBatchesInFile);
  // A whole number of batches: the stream's final window is then the
  // reference range, and the two results compare like with like.
  sample.noOfTransRead = shape.numTrans / sample.R * sample.R;
  // The reference range, noOfBatch x R transactions, must fit in the file.
  sample.noOfBatch = std::min(kDefaultNoOfBatch, shape.numTrans / sample.R);
  return sample;
}

std::string configSampleText(const ConfigSample& s) {
  const auto n = [](int32_t value) { return std::to_string(value); };
  return n(s.K) + " " + n(s.expectedK) + " 0.01 " + n(s.shape.numItem) + " " + n(s.shape.numTrans) + " 0.5\n" +
         kDataFileName + " tree.txt out.txt\n" + n(s.D) + "\n" + n(s.shape.maxTransSize) + "\n" + n(s.noOfTransRead) +
         "\n" + kDefaultSigma + "\n" + n(s.R) + "\n" + n(s.noOfBatch) + "\n";
}

}  // namespace skarnel::tools
