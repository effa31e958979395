// The 8 x 16 glyphs of the 256 code page 437 characters, row by row (bit 7
// is the leftmost pixel). Made at build time from the system's console font.
#pragma once

#include <cstdint>

namespace tq {

extern const std::uint8_t kFont8x16[256][16];

}  // namespace tq
