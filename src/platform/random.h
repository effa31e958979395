// The game's pseudo-random numbers: a 24-bit linear congruential generator
// whose bits 8-23 are reseeded from the clock before every draw.
#pragma once

#include <cstdint>

namespace tq {

// Seconds since local midnight in steps of 1/18.2 second.
float clock_seconds_from_ms(std::int64_t ms_since_midnight);

class Random {
 public:
  static constexpr std::uint32_t kFirstState = 0x50000;

  void reseed(float x);
  float unit();
  // floor(unit() x n), the product taken as a 4-byte float.
  float roll(float clock, int n);

  std::uint32_t state() const { return state_; }
  void set_state(std::uint32_t s) { state_ = s & 0xFFFFFFu; }

 private:
  std::uint32_t state_ = kFirstState;
};

}  // namespace tq
