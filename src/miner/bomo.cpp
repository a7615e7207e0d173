#include "miner/bomo.h"

#include "errors.h"

namespace skarnel {

// Placeholder until the miner lands.
MinerResult processBOMO(const std::string&, const TransactionBlock&, int32_t, int32_t) {
  throw RunError("miner not built yet\n", 1);
}

}  // namespace skarnel
