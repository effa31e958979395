// The host beneath the platform operations. Two implementations: the real
// one (window, sound device, wall clock) and the headless one for tests
// (scripted keys, virtual clock, scripted error-box answers).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/console.h"

namespace tq {

struct ErrorReport {
  int number = 0;
  std::string message;
  unsigned line = 0;
};

class Backend {
 public:
  virtual ~Backend() = default;

  virtual Console& console() = 0;
  // The folder that holds the game's files.
  virtual std::filesystem::path folder() = 0;

  // A millisecond counter that only moves forward (but see pause).
  virtual std::int64_t now_ms() = 0;
  // Milliseconds since local midnight (the game's clock, before the
  // 1/18.2-second steps are applied).
  virtual std::int64_t clock_ms() = 0;

  // The game's thread waits until a key goes down, the end is requested,
  // or now_ms() reaches `until_ms` (a negative value: no limit). An idle
  // wait (key loops, line input) on the headless backend with nothing left
  // to type ends the program.
  virtual void wait(std::int64_t until_ms) = 0;
  // A wait that keys do not end; only the end request cuts it short.
  virtual void sleep(std::int64_t ms) = 0;

  // Shows the error box; true for Yes, false for No.
  virtual bool error_box(const ErrorReport& report) = 0;

  // Queues 16-bit stereo samples (44100 a second) on the sound device and
  // returns at once. Returns the milliseconds of sound that were still
  // queued from earlier calls.
  virtual std::int64_t queue_sound(std::vector<std::int16_t> stereo) = 0;

  // A hook for tests: a forced result for the next random roll of N, or -1.
  virtual int forced_roll(int /*n*/) { return -1; }
};

}  // namespace tq
