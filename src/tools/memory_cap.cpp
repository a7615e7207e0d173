/*
 * Reads a memory cap as a person writes it, shows sizes back in messages, and ends a run that has
 * passed its cap. The callback built by cappedBatches runs the caller's own callback first and
 * then the check, which throws a RunError naming the parameters that drive memory. The check looks
 * at the process's peak, so memory that was freed earlier still counts against the cap.
 */
#include "tools/memory_cap.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "engine/base/errors.h"
#include "engine/base/process_usage.h"
#include "tools/results/run_record.h"

namespace skarnel::tools {

namespace {

// The power of 1024 that a unit names; -1 when it names none.
int unitPower(std::string unit) {
  for (char& c : unit) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (unit.ends_with("IB")) unit.resize(unit.size() - 2);
  // "MiB" is upper-cased to "MIB" and cut to "M" above, while "MB" loses its "B" here. The length
  // test leaves a lone "B" whole for the bytes case below.
  if (unit.ends_with("B") && unit.size() == 2) unit.pop_back();
  static constexpr const char* kUnits[] = {"", "K", "M", "G", "T"};
  for (int power = 0; power < 5; ++power)
    if (unit == kUnits[power]) return power;
  if (unit == "B") return 0;
  return -1;
}

std::string shownReal(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", v);
  return buf;
}

}  // namespace

std::optional<int64_t> parseSize(const std::string& text) {
  size_t digits = 0;
  while (digits < text.size() && (std::isdigit(static_cast<unsigned char>(text[digits])) || text[digits] == '.'))
    ++digits;
  if (digits == 0) return std::nullopt;
  char* end = nullptr;
  const std::string number = text.substr(0, digits);
  const double value = std::strtod(number.c_str(), &end);
  const int power = unitPower(text.substr(digits));
  // "1.2.3" passes the digit scan, but strtod stops after "1.2", so `end` falls short and the text
  // is refused.
  if (end != number.c_str() + number.size() || power < 0) return std::nullopt;
  // "1.5G" has power 3 and gives 1.5 * 1024^3 = 1610612736 bytes.
  const double bytes = value * std::pow(1024.0, power);
  // The negated test also refuses a NaN. The upper bound lies below 2^63, which keeps the cast to
  // int64_t defined.
  if (!(bytes >= 1) || bytes > 9.0e18) return std::nullopt;
  return static_cast<int64_t>(bytes);
}

std::string sizeFault(const std::string& text) {
  if (parseSize(text)) return "";
  return "a size such as 512M, 2G or 1.5G (K, M, G, T: powers of 1024), above 0; got " + quotedToken(text);
}

std::string shownSize(int64_t bytes) {
  static constexpr const char* kUnits[] = {"B", "KiB", "MiB", "GiB", "TiB"};
  double value = static_cast<double>(bytes);
  size_t unit = 0;
  while (value >= 1024 && unit + 1 < std::size(kUnits)) {
    value /= 1024;
    ++unit;
  }
  char buf[32];
  // One decimal is shown only for scaled values below 100: 1536 bytes read "1.5 KiB", 157286400
  // read "150 MiB".
  std::snprintf(buf, sizeof buf, unit == 0 || value >= 100 ? "%.0f %s" : "%.1f %s", value, kUnits[unit]);
  return buf;
}

void checkMemoryCap(int64_t capBytes, const std::string& capText, int64_t batch, int64_t batches,
                    const MemoryDrivers& d) {
  const int64_t reached = peakMemoryBytes();
  if (reached <= capBytes) return;
  const std::string of = batches > 0 ? " of " + std::to_string(batches) : "";
  throw RunError("--max-memory " + capText + ": the run reached " + shownSize(reached) + " by batch " +
                     std::to_string(batch) + of + "; its memory grows with expectedK (" + std::to_string(d.expectedK) +
                     "), R (" + std::to_string(d.R) + ") and a smaller sigma (" + shownReal(d.sigma) +
                     "): lower expectedK or R, raise sigma, or raise --max-memory\n",
                 1);
}

std::function<void(const BatchProgress&)> cappedBatches(std::function<void(const BatchProgress&)> onBatch,
                                                        int64_t capBytes, const std::string& capText,
                                                        const Params& params) {
  return [onBatch = std::move(onBatch), capBytes, capText, &params](const BatchProgress& p) {
    // The caller's callback sees this batch even when the check then throws.
    if (onBatch) onBatch(p);
    checkMemoryCap(capBytes, capText, p.batch, p.batches, {params.config.expectedK, params.R, params.sigma});
  };
}

}  // namespace skarnel::tools
