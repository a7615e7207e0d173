#include "engine/miner/path_sink.h"

namespace skarnel {

void PathSink::start(FPTree* tree, std::span<const int32_t> items) {
  tree_ = tree;
  items_ = items;
  onePath_ = true;
  if (tree_ != nullptr) tree_->reset(static_cast<int32_t>(items.size()));
}

}  // namespace skarnel
