// libFuzzer entry for the read_float_at target (see tests/fuzz_targets/read_float_at.h).
#include <cstdio>
#include <cstdlib>

#include "fuzz_targets/read_float_at.h"
#include "fuzz_setup.h"

// Runs one input through the read_float_at target and hands its result back to libFuzzer; a
// CheckFailed is printed to stderr and aborts, so libFuzzer records a crash.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    return tq::fuzz::fuzz_read_float_at_one(data, size);
  } catch (const tq::fuzz::CheckFailed& e) {
    std::fprintf(stderr, "fuzz_read_float_at: check failed: %s\n", e.what());
    std::abort();
  }
}
