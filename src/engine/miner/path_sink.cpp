/*
 * Readies the sink for a new tree and, in the kept mode, later replays the held paths into that
 * tree.
 */
#include "engine/miner/path_sink.h"

namespace skarnel {

void PathSink::start(FPTree* tree, std::span<const int32_t> items) {
  tree_ = tree;
  items_ = items;
  onePath_ = true;
  keeping_ = false;
  if (tree_ != nullptr) tree_->reset(static_cast<int32_t>(items.size()));
}

void PathSink::startKept(FPTree& tree, std::span<const int32_t> items) {
  start(&tree, items);
  // Set after start(), which clears it.
  keeping_ = true;
  kept_.clear();
}

void PathSink::insertKept() {
  keeping_ = false;
  for (const KeptPath& p : kept_) insertBits(p.ranks, p.count);
}

}  // namespace skarnel
