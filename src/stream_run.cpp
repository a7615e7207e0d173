#include "stream_run.h"

namespace skarnel {

void skarnel_process(const Params& /*params*/, std::FILE* /*out*/) {}

}  // namespace skarnel
