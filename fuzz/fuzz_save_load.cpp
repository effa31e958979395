// libFuzzer entry for the save_load target (see tests/fuzz_targets/save_load.h).
#include <cstdio>
#include <cstdlib>

#include "fuzz_targets/save_load.h"
#include "fuzz_setup.h"

// Runs one input through the save_load target and hands its result back to libFuzzer; a
// CheckFailed is printed to stderr and aborts, so libFuzzer records a crash.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    return tq::fuzz::fuzz_save_load_one(data, size);
  } catch (const tq::fuzz::CheckFailed& e) {
    std::fprintf(stderr, "fuzz_save_load: check failed: %s\n", e.what());
    std::abort();
  }
}
