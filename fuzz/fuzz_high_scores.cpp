// libFuzzer entry for the high_scores target (see tests/fuzz_targets/high_scores.h).
#include <cstdio>
#include <cstdlib>

#include "fuzz_targets/high_scores.h"
#include "fuzz_setup.h"

// Runs one input through the high_scores target and hands its result back to libFuzzer; a
// CheckFailed is printed to stderr and aborts, so libFuzzer records a crash.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    return tq::fuzz::fuzz_high_scores_one(data, size);
  } catch (const tq::fuzz::CheckFailed& e) {
    std::fprintf(stderr, "fuzz_high_scores: check failed: %s\n", e.what());
    std::abort();
  }
}
