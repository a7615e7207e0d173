// A cap on a run's memory (--max-memory): a run that passes it ends with one
// line saying how far it got and what makes such runs large.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "engine/config.h"
#include "engine/stream/run_result.h"

namespace skarnel::tools {

// The bytes of a size as a person writes it: a whole or decimal number with
// an optional unit K, M, G or T (powers of 1024; "KiB", "MB" and lower case
// alike) or none (bytes), e.g. "512M", "1.5G", "100000K". Nothing when the
// text is no such size or is 0.
std::optional<int64_t> parseSize(const std::string& text);

// "" when `text` is a size parseSize takes, otherwise what a size looks like.
std::string sizeFault(const std::string& text);

// `bytes` as a message shows it: "23.4 MiB", "1.50 GiB", "812 KiB".
std::string shownSize(int64_t bytes);

// What a run's memory grows with, for the cap's message.
struct MemoryDrivers {
  int32_t expectedK = 0;
  int32_t R = 0;
  double sigma = 0;
};

// Throws the cap's RunError (below) when the process's peak resident memory
// is past `capBytes` after batch `batch` (of `batches`; 0: a stream without end).
void checkMemoryCap(int64_t capBytes, const std::string& capText, int64_t batch, int64_t batches,
                    const MemoryDrivers& drivers);

// Wraps `onBatch` (which may be empty) so that after every batch the
// process's peak resident memory is compared with `capBytes`: past it, throws
// RunError (status 1) "--max-memory <cap>: the run reached <size> by batch
// <b> of <n>; its memory grows with expectedK (<k>), R (<R>) and a smaller
// sigma (<sigma>): lower expectedK or R, raise sigma, or raise
// --max-memory\n". `capText` is the cap as the user wrote it; `params` is
// borrowed and must outlive the callback.
std::function<void(const BatchProgress&)> cappedBatches(std::function<void(const BatchProgress&)> onBatch,
                                                        int64_t capBytes, const std::string& capText,
                                                        const Params& params);

}  // namespace skarnel::tools
