// The tunes: note letters turned into 16-bit stereo samples.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace tq {

inline constexpr int kTuneRate = 44100;

struct Tune {
  std::vector<std::int16_t> samples;  // interleaved left, right (always equal)
  int notes = 0;
  // Each note is a quarter note at tempo 120: half a second.
  double length_ms() const { return notes * 500.0; }
};

// Octave 4, tempo 120, quarter notes sounding 7/8 of their length as a
// triangle wave at volume 50; blanks skipped, letters a-g in either case.
Tune build_tune(std::string_view notes);

}  // namespace tq
