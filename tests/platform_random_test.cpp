#include <gtest/gtest.h>

#include <cstdint>

#include "platform/random.h"
#include "support.h"

namespace tq {
namespace {

constexpr std::uint32_t kMod = 1u << 24;
constexpr std::uint32_t next_state(std::uint32_t s) {
  return static_cast<std::uint32_t>((static_cast<std::uint64_t>(s) * 16598013u + 12820163u) % kMod);
}

TEST(Random, FirstStateAndOneStep) {
  Random r;
  EXPECT_EQ(r.state(), 327680u);
  // 327680 x 16598013 + 12820163 = 5438941680323 = 324187 x 2^24 + 11837123
  EXPECT_EQ(r.unit(), 11837123.0f / 16777216.0f);
  EXPECT_EQ(r.state(), 11837123u);
  EXPECT_EQ(r.unit(), static_cast<float>(next_state(11837123u)) / 16777216.0f);
}

TEST(Random, ReseedReplacesBits8To23WithTheFoldedUpperHalfOfTheDouble) {
  // 43200 = 1.318359375 x 2^15: as a double its upper 32 bits are 0x40E51800;
  // folded: 0x40E51800 ^ 0x000040E5 = 0x40E558E5, so bits 8-23 become 0x58E5.
  Random r;
  r.set_state(0xABCDEFu);
  r.reseed(43200.0f);
  EXPECT_EQ(r.state(), 0x58E5EFu);
  r.reseed(43200.0f);  // the same clock value sets the same bits again
  EXPECT_EQ(r.state(), 0x58E5EFu);
  // 0.5 = 0x3FE00000 00000000: folded 0x3FE03FE0, bits 8-23 = 0x3FE0.
  r.reseed(0.5f);
  EXPECT_EQ(r.state(), 0x3FE0EFu);
  // 0 keeps only bits 0-7.
  r.reseed(0.0f);
  EXPECT_EQ(r.state(), 0xEFu);
}

TEST(Random, ClockSecondsIn18Point2TicksWithHalvesToEven) {
  EXPECT_EQ(clock_seconds_from_ms(0), 0.0f);
  // 1 s = 18.2 ticks -> 18 ticks; 1.010 s = 18.38 ticks -> 18 as well.
  EXPECT_EQ(clock_seconds_from_ms(1000), static_cast<float>(18 / 18.2));
  EXPECT_EQ(clock_seconds_from_ms(1010), clock_seconds_from_ms(1000));
  EXPECT_EQ(clock_seconds_from_ms(1030), static_cast<float>(19 / 18.2));  // 18.746 ticks
  // 2.5 s = 45.5 ticks -> 46; 7.5 s = 136.5 ticks -> 136 (halves go to the even tick).
  EXPECT_EQ(clock_seconds_from_ms(2500), static_cast<float>(46 / 18.2));
  EXPECT_EQ(clock_seconds_from_ms(7500), static_cast<float>(136 / 18.2));
  EXPECT_EQ(clock_seconds_from_ms(43200000), 43200.0f);  // noon: 786240 ticks
  EXPECT_LT(clock_seconds_from_ms(86399999), 86400.0f + 0.06f);
}

TEST(Random, RollsOnThePlatformAtNoon) {
  test::TempFolder dir;
  HeadlessBackend backend(dir.path());  // the virtual clock starts at noon
  Platform io(backend);
  EXPECT_EQ(io.clock_seconds(), 43200.0f);

  // First draw: bits 0-7 of 327680 are 0, the reseed gives 0x58E500.
  constexpr std::uint32_t s1 = next_state(0x58E500u);
  static_assert(s1 == 9236419u);  // 0.5505... x 6 = 3.30
  EXPECT_EQ(io.random_roll(6), 3.0f);
  EXPECT_EQ(io.random().state(), s1);

  // Same clock step: the reseed sets the same bits 8-23, bits 0-7 carry on.
  constexpr std::uint32_t s2 = next_state(0x58E500u | (s1 & 0xFFu));
  static_assert(s2 == 7846266u);  // 0.4677... x 6 = 2.81
  EXPECT_EQ(io.random_roll(6), 2.0f);
  EXPECT_EQ(io.random().state(), s2);

  constexpr std::uint32_t s3 = next_state(0x58E500u | (s2 & 0xFFu));
  EXPECT_EQ(io.random_roll(1000), static_cast<float>(s3 * 1000ull / kMod));
}

TEST(Random, RollsStayBelowN) {
  Random r;
  for (int n : {1, 2, 6, 11, 100, 1000, 16777215, 16777216}) {
    for (std::uint32_t s = 0; s < kMod; s += 4099) {
      r.set_state(s);
      float v = r.roll(static_cast<float>(s) / 7.0f, n);
      EXPECT_GE(v, 0.0f);
      EXPECT_LT(v, static_cast<float>(n));
    }
  }
}

}  // namespace
}  // namespace tq
