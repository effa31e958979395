// The tune synthesis: every note letter becomes half a second of sound, a
// triangle wave for 7/8 of it (cut back to its last upward zero crossing)
// followed by silence, both channels carrying the same sample.
#include "platform/tune.h"

#include <cmath>
#include <cstddef>
#include <optional>

namespace tq {
namespace {

constexpr int kOctave = 4;
constexpr double kVolume = 50.0;                      // of 100
constexpr double kNoteSeconds = 0.5;                  // a quarter note at tempo 120
constexpr double kSoundingShare = 7.0 / 8.0;          // the rest of the note is silence
constexpr int kSoundingSamples = 19293;               // floor(44100 x 0.4375)
constexpr int kSilentSamples = 2756;                  // floor(44100 x 0.0625)
constexpr double kAmplitude = kVolume / 100.0 * 32767.0;  // 16383.5

static_assert(kSoundingSamples == static_cast<int>(kTuneRate * kNoteSeconds * kSoundingShare));
static_assert(kSilentSamples == static_cast<int>(kTuneRate * kNoteSeconds * (1.0 - kSoundingShare)));

struct NoteLetter {
  char letter;
  int semitone;
};
constexpr NoteLetter kSemitones[] = {
    {'c', 0}, {'d', 2}, {'e', 4}, {'f', 5}, {'g', 7}, {'a', 9}, {'b', 11},
};

std::optional<int> semitone_of(char c) {
  if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  for (const NoteLetter& n : kSemitones)
    if (n.letter == c) return n.semitone;
  return std::nullopt;
}

double frequency_of(int semitone) {
  const int note_number = kOctave * 12 + semitone - 33;
  return 440.0 * std::pow(2.0, note_number / 12.0);
}

// Appends one note: the sounding part, cut to end just before the last
// sample i where the wave crossed zero upwards (v[i-1] < 0 <= v[i]), then
// the silence. Samples are v x 16383.5 rounded to the nearest whole number
// (halves away from zero), so they run from -16384 to 16384.
void append_note(std::vector<std::int16_t>& out, double frequency) {
  std::vector<std::int16_t> wave(kSoundingSamples);
  const double step = 4.0 * frequency / kTuneRate;
  double v = 0.0;
  double dir = 1.0;
  double previous = 0.0;
  int cut = kSoundingSamples;  // no upward crossing: the whole part stays
  for (int i = 0; i < kSoundingSamples; ++i) {
    if (i > 0) {
      v += dir * step;
      if (v > 1.0) {
        v = 2.0 - v;
        dir = -1.0;
      } else if (v < -1.0) {
        v = -2.0 - v;
        dir = 1.0;
      }
      if (previous < 0.0 && v >= 0.0) cut = i;
    }
    previous = v;
    wave[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(std::lround(v * kAmplitude));
  }

  out.reserve(out.size() + 2 * static_cast<std::size_t>(cut + kSilentSamples));
  for (int i = 0; i < cut; ++i) {
    out.push_back(wave[static_cast<std::size_t>(i)]);
    out.push_back(wave[static_cast<std::size_t>(i)]);
  }
  out.insert(out.end(), 2 * static_cast<std::size_t>(kSilentSamples), std::int16_t{0});
}

}  // namespace

Tune build_tune(std::string_view notes) {
  Tune tune;
  for (char c : notes) {
    std::optional<int> semitone = semitone_of(c);
    if (!semitone) continue;  // blanks (and anything else that is no note) are skipped
    append_note(tune.samples, frequency_of(*semitone));
    ++tune.notes;
  }
  return tune;
}

}  // namespace tq
