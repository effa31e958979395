// The program's start and end on the real host: working folder, clock,
// sound device, window, the game's thread, and the housekeeping after it.
#pragma once

#include <functional>

#include "platform/platform.h"

namespace tq {

// Runs `game` on a thread of its own while the window runs on this one.
// Returns the program's exit code: 0 after an orderly end, 1 when the window
// cannot be opened (or the display goes away), 111 / 222 when the sound
// device / its context cannot, 128 + the signal's number after an end asked
// for by SIGTERM, SIGINT or SIGHUP.
int run_host(int argc, char** argv, const std::function<void(Platform&)>& game);

}  // namespace tq
