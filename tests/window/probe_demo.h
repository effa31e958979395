// The probe's demo: the real platform under a small script of known texts
// and colours, keys printed as their codes, and pauses that report on the
// program's own clock when a key went down during them. Shared by the
// desktop probe (window_probe demo) and its web build.
#pragma once

#include <string>

#include "platform/platform.h"

namespace tq::window_test {

// One 3-second pause, reported as "paused N ms, key at K ms" (K: when the
// first key went down during it) or "paused N ms, no key". Each backend
// watches the keys its own way.
using TimedPause = std::string (*)(tq::Platform& io);

// The key's codes, comma-separated ("0,72").
std::string key_name(const std::string& key);

// The demo's first page, shared by both demos: row 1, a title in yellow on
// blue; row 2, "#" in each of the 16 colours over background (colour + 1)
// mod 8; then a line input whose answer is printed.
void demo_start(tq::Platform& io);

// Row 1: a title in yellow on blue. Row 2: "#" in each of the 16 colours
// over background (colour + 1) mod 8. Then a line input whose answer is printed,
// and a key loop: every key is printed as its codes; "e" opens a missing
// file (error 53, the error box), "p" clears the page, shows "pause" and
// pauses 3 seconds, then shows "paused" with the milliseconds it lasted and
// when a key went down during it ("d" does that twice in a row); "q" ends
// the program.
void demo(tq::Platform& io, TimedPause timed_pause);

}  // namespace tq::window_test
