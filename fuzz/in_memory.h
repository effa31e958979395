// The targets' scratch folders go to a memory file system (/dev/shm) where
// the machine has one: there a commit's fsyncs cost nothing, so an input
// that saves takes microseconds rather than a disk's flush, and the fuzzer
// runs thousands of inputs a second instead of tens.
#pragma once

#include <cstdlib>
#include <filesystem>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::error_code ec;
  if (std::filesystem::is_directory("/dev/shm", ec)) ::setenv("TMPDIR", "/dev/shm", 1);
  return 0;
}
