/*
 * Runs a read and then a mining on one extra thread, and hands over each result after joining that
 * thread. The thread and its owner share one heap record: the thread fills it, and the owner
 * touches its results only after the join, so no lock is needed. An empty optional there marks a
 * step that failed, which the take calls then make again on the calling thread.
 */
#include "engine/stream/reference_ahead.h"

#include <algorithm>
#include <chrono>
#include <system_error>
#include <utility>

#include "engine/stream/report.h"

namespace skarnel {

ReferenceMined mineTimed(const MineRange& mine, const TransactionBlock& range) {
  const CpuSpan cpu(CpuOf::callingThread);
  const auto start = std::chrono::steady_clock::now();
  ReferenceMined mined;
  mined.output = mine(range);
  mined.cpu = cpu.elapsed();
  mined.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return mined;
}

std::optional<ReferenceAhead> ReferenceAhead::start(ReadRange read, MineRange mine) {
  ReferenceAhead ahead(std::make_unique<Made>(Made{std::move(read), std::move(mine), {}, {}, {}}));
  // What fails on the thread is left for the turn that makes it again:
  // nothing is thrown out of it.
  auto body = [to = ahead.made_.get()] {
    try {
      to->range = to->read();
    } catch (...) {
      // With no range there is nothing to mine, so both optionals stay empty and both take calls
      // fall back.
      return;
    }
    // This span lies outside mineTimed so that a mining that throws still has its CPU counted.
    const CpuSpan cpu(CpuOf::callingThread);
    try {
      to->mined = mineTimed(to->mine, *to->range);
    } catch (...) {
      to->mined.reset();
    }
    to->miningCpu = cpu.elapsed();
  };
  try {
    ahead.thread_ = std::jthread(std::move(body));
  } catch (const std::system_error&) {
    return std::nullopt;
  }
  return ahead;
}

ReferenceAhead& ReferenceAhead::operator=(ReferenceAhead&& other) noexcept {
  // The old thread writes through a raw pointer into the old record, so it must end before that
  // record is freed.
  wait();
  made_ = std::move(other.made_);
  thread_ = std::move(other.thread_);
  return *this;
}

void ReferenceAhead::wait() {
  if (thread_.joinable()) thread_.join();
}

TransactionBlock ReferenceAhead::takeRange() {
  wait();
  if (!made_->range) return made_->read();
  TransactionBlock range = std::move(*made_->range);
  made_->range.reset();
  return range;
}

ReferenceMined ReferenceAhead::takeMined(const TransactionBlock& range, const std::function<void()>& inTurn) {
  wait();
  if (!made_->mined) return mineTimed(made_->mine, range);
  // Runs before the result is moved out, so if it throws, the mined output is still in place.
  inTurn();
  ReferenceMined mined = std::move(*made_->mined);
  made_->mined.reset();
  return mined;
}

CpuTimes ReferenceAhead::miningCpu() {
  wait();
  return made_->miningCpu;
}

CpuTimes cpuLess(const CpuTimes& a, const CpuTimes& b) {
  return {std::max(a.user - b.user, 0.0F), std::max(a.system - b.system, 0.0F)};
}

}  // namespace skarnel
