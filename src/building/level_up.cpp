// The level-up screen (main-screen key "4"): every level whose blessings
// threshold is reached is gained in one visit, in rising order.
#include <array>
#include <string_view>

#include "frame/screens.h"

namespace tq {
namespace {

struct Level {
  float blessings;  // gained at this total or more
  float max_hp;     // before the worn armor's bonus
  float max_mp;
  float dp;
  float ap;
  std::string_view line;
};

// Level L is row L - 1. Level 8 has less max_mp than level 7, and levels
// 11 and 12 share their attack power: the table is the game's as it stands.
constexpr std::array<Level, 17> kLevels{{
    {40, 700, 180, 30, 130, "level up! to level 1!"},
    {90, 1000, 200, 60, 220, "level up! to level 2!"},
    {130, 1400, 230, 130, 310, "level up! to level 3!"},
    {160, 1700, 260, 170, 360, "level up! to level 4!"},
    {180, 2100, 280, 200, 410, "level up! to level 5!"},
    {210, 2400, 310, 230, 500, "level up! to level 6!"},
    {250, 2900, 450, 270, 600, "level up! to level 7!"},
    {330, 3500, 400, 300, 900, "level up! to level 8!"},
    {360, 4200, 430, 340, 1100, "level up! to level 9!"},
    {410, 5000, 470, 380, 1300, "level up! to level 10!"},
    {440, 5600, 500, 400, 2000, "level up! to level 11!"},
    {480, 6000, 530, 450, 2000, "level up! to level 12!"},
    {550, 7000, 560, 500, 2300, "level up! to level 13!"},
    {580, 7600, 600, 530, 4000, "level up! to level 14!"},
    {600, 8000, 750, 580, 4400, "level up! to level 15!"},
    {650, 8600, 900, 600, 5100, "level up! to level 16!"},
    {700, 10000, 1000, 650, 7000, "level up! to level max (17)!"},
}};

}  // namespace

Screen level_up(Game& g) {
  Player& p = g.s.player;
  Platform& io = g.io;
  io.clear_screen();
  for (std::size_t i = 0; i < kLevels.size(); ++i) {
    const Level& level = kLevels[i];
    // Each test reads the level as the tests before it left it.
    if (p.blessings >= level.blessings && p.level == static_cast<float>(i)) {
      io.print({level.line});
      p.level = static_cast<float>(i + 1);
      p.max_hp = p.armor_hp_bonus + level.max_hp;
      p.max_mp = level.max_mp;
      p.dp = level.dp;
      p.ap = level.ap;
      p.hp = p.max_hp;
      p.mp = p.max_mp;
    }
  }
  io.print({"press any key to continue"});
  io.pause();
  return Screen::Main;
}

}  // namespace tq
