/*
 * Turns milliseconds into clock seconds in steps of 1/18.2 s, and makes rolls from a 24-bit linear
 * congruential generator whose middle bits are reseeded from the clock before every roll.
 */
#include "platform/random.h"

#include <bit>
#include <cmath>

namespace tq {

float clock_seconds_from_ms(std::int64_t ms) {
  // 1000 ms gives 18.2, which rounds to 18 ticks and so about 0.989 s.
  double ticks = std::nearbyint(static_cast<double>(ms) / 1000.0 * 18.2);  // halves to even
  return static_cast<float>(ticks / 18.2);
}

void Random::reseed(float x) {
  auto bits = std::bit_cast<std::uint64_t>(static_cast<double>(x));
  auto h = static_cast<std::uint32_t>(bits >> 32);
  h ^= h >> 16;
  // The low 8 bits of the state are kept; bits 8 to 23 become the double's high word folded onto
  // itself.
  state_ = (state_ & 0xFFu) | ((h & 0xFFFFu) << 8);
}

float Random::unit() {
  state_ = static_cast<std::uint32_t>((static_cast<std::uint64_t>(state_) * 16598013u + 12820163u) & 0xFFFFFFu);
  return static_cast<float>(state_) / 16777216.0f;
}

float Random::roll(float clock, int n) {
  reseed(clock);
  // For a positive n the floor lies between 0 and n - 1, since unit is below 1.
  float product = unit() * static_cast<float>(n);
  return std::floor(product);
}

}  // namespace tq
