// What every fuzz target sets up before its first input.
//
// Its scratch folders go to a memory file system (/dev/shm) where the
// machine has one: there a commit's fsyncs cost nothing, so an input that
// saves takes microseconds of file work rather than a disk's flush.
//
// AddressSanitizer keeps freed blocks out of use for a while to catch a use
// after free; by default 256 MB of them, so that every stream, folder and
// file buffer the game's file steps take at each input lands on fresh pages
// (a page fault and a fill each), which cost more than the input itself.
// 16 MB still holds the blocks freed by the last few inputs. ASAN_OPTIONS
// set by hand comes first.
#pragma once

#include <cstdlib>
#include <filesystem>

extern "C" const char* __asan_default_options() { return "quarantine_size_mb=16"; }

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::error_code ec;
  if (std::filesystem::is_directory("/dev/shm", ec)) ::setenv("TMPDIR", "/dev/shm", 1);
  return 0;
}
