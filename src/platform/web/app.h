// The program's start and end in the browser: the folder kept by the
// browser, the clock, the page's canvas and keys, the tunes.
#pragma once

#include <functional>

#include "platform/platform.h"

namespace tq {

// Runs `game` on the page's thread: its waits suspend it (the page goes on
// drawing and taking keys meanwhile). Fills the program's folder from the
// browser's storage first. Returns 0 once the game has ended; the last page
// stays on the canvas and the page says that the game has ended.
int run_web(const std::function<void(Platform&)>& game);

}  // namespace tq
