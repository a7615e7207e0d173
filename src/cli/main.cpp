// Start-up: read the configuration, run the stream, report failures.
#include <cstdio>
#include <new>

#include "engine/config.h"
#include "engine/errors.h"
#include "engine/stream_run.h"

namespace {

int fail(const char* message, int status) {
  std::fputs(message, stdout);
  std::fflush(stdout);
  return status;
}

}  // namespace

int main() {
  try {
    std::fputs("Reading the config...\n", stdout);
    const skarnel::Params params = skarnel::skarnel_input(skarnel::kConfigFile);
    std::fputs("Testing...\n", stdout);
    skarnel::skarnel_process(params, stdout);
    std::fflush(stdout);
    return 0;
  } catch (const skarnel::RunError& e) {
    return fail(e.message().c_str(), e.status());
  } catch (const std::bad_alloc&) {
    return fail(skarnel::kOutOfMemory, 1);
  }
}
