/*
 * Checks the level-up screen, which raises the player through a fixed table of levels 1 to 17 for
 * as long as the blessings reach the next level's threshold. It prints one line per level gained
 * and then waits for a key. Each gained level sets max_hp to the table value plus armor_hp_bonus,
 * sets max_mp, dp and ap from the table, and refills hp and mp; blessings are not spent and status
 * is left alone. new_character gives each case the same level-0 start. The wait has no time limit,
 * the key stays buffered, and with no key left the step throws ProgramEnd.
 */
#include <gtest/gtest.h>

#include <string>

#include "support.h"

namespace tq {
namespace {

using test::Session;

// A new character (level 0) with the given blessings.
void new_character(Player& p, float blessings) {
  p.level = 0;
  p.max_hp = 500;
  // hp and mp start below their maximums so that a level-up's refill shows.
  p.hp = 123;
  p.max_mp = 150;
  p.mp = 45;
  p.dp = 0;
  p.ap = 80;
  p.blessings = blessings;
}

TEST(LevelUp, FortyBlessingsGainLevelOne) {
  Session t;
  new_character(t.s().player, 40);
  t.backend.type(" ");
  EXPECT_EQ(t.step(Screen::LevelUp), Screen::Main);
  EXPECT_EQ(t.row(1), "level up! to level 1!");
  EXPECT_EQ(t.row(2), "press any key to continue");
  const Player& p = t.s().player;
  EXPECT_EQ(p.level, 1);
  EXPECT_EQ(p.max_hp, 700);
  EXPECT_EQ(p.hp, 700);
  EXPECT_EQ(p.max_mp, 180);
  EXPECT_EQ(p.mp, 180);
  EXPECT_EQ(p.dp, 30);
  EXPECT_EQ(p.ap, 130);
  // Reaching a level does not spend blessings.
  EXPECT_EQ(p.blessings, 40);
}

TEST(LevelUp, NoLevelGainedChangesNothing) {
  struct Case {
    float level;
    float blessings;
  };
  // 39 blessings short of level 1; level 17 is the last; a level that is
  // not a whole number matches no row.
  const Case cases[] = {{0, 39}, {17, 100000}, {2.5f, 100000}, {-1, 100000}};
  for (const Case& c : cases) {
    Session t;
    Player& p = t.s().player;
    new_character(p, c.blessings);
    p.level = c.level;
    p.status = "poi";
    // A copy taken before the step; every stat checked below must still match it.
    const Player before = p;
    t.backend.type("x");
    EXPECT_EQ(t.step(Screen::LevelUp), Screen::Main);
    // With no level gained, only the prompt is printed.
    EXPECT_EQ(t.row(1), "press any key to continue") << c.level;
    EXPECT_EQ(t.row(2), "");
    EXPECT_EQ(p.level, before.level);
    EXPECT_EQ(p.hp, before.hp);
    EXPECT_EQ(p.mp, before.mp);
    EXPECT_EQ(p.max_hp, before.max_hp);
    EXPECT_EQ(p.max_mp, before.max_mp);
    EXPECT_EQ(p.ap, before.ap);
    EXPECT_EQ(p.dp, before.dp);
  }
}

TEST(LevelUp, SevenHundredBlessingsGainAllSeventeenLevelsInOneVisit) {
  Session t;
  Player& p = t.s().player;
  new_character(p, 700);
  p.armor_hp_bonus = 250;
  p.status = "sle";
  p.status_power = 4;
  t.backend.type("k");
  EXPECT_EQ(t.step(Screen::LevelUp), Screen::Main);
  for (int level = 1; level <= 16; ++level)
    EXPECT_EQ(t.row(level), "level up! to level " + std::to_string(level) + "!");
  EXPECT_EQ(t.row(17), "level up! to level max (17)!");
  EXPECT_EQ(t.row(18), "press any key to continue");
  EXPECT_EQ(p.level, 17);
  // The level-17 value of 10000 plus the armor bonus of 250.
  EXPECT_EQ(p.max_hp, 10250);
  EXPECT_EQ(p.hp, 10250);
  EXPECT_EQ(p.max_mp, 1000);
  EXPECT_EQ(p.mp, 1000);
  EXPECT_EQ(p.dp, 650);
  EXPECT_EQ(p.ap, 7000);
  // A level-up heals but does not cure.
  EXPECT_EQ(p.status, "sle");
  EXPECT_EQ(p.status_power, 4);
}

TEST(LevelUp, EachLevelSetsItsRowOfTheTable) {
  struct Row {
    float blessings, max_hp, max_mp, dp, ap;
  };
  // Entry level - 1 holds that level's blessing threshold and its max_hp, max_mp, dp and ap; the
  // thresholds rise from 40 to 700.
  const Row rows[] = {
      {40, 700, 180, 30, 130},      {90, 1000, 200, 60, 220},     {130, 1400, 230, 130, 310},
      {160, 1700, 260, 170, 360},   {180, 2100, 280, 200, 410},   {210, 2400, 310, 230, 500},
      {250, 2900, 450, 270, 600},   {330, 3500, 400, 300, 900},   {360, 4200, 430, 340, 1100},
      {410, 5000, 470, 380, 1300},  {440, 5600, 500, 400, 2000},  {480, 6000, 530, 450, 2000},
      {550, 7000, 560, 500, 2300},  {580, 7600, 600, 530, 4000},  {600, 8000, 750, 580, 4400},
      {650, 8600, 900, 600, 5100},  {700, 10000, 1000, 650, 7000},
  };
  for (int level = 1; level <= 17; ++level) {
    SCOPED_TRACE(level);
    const Row& r = rows[level - 1];
    // One short of the threshold: nothing.
    {
      Session t;
      Player& p = t.s().player;
      p.level = static_cast<float>(level - 1);
      p.blessings = r.blessings - 1;
      t.backend.type(" ");
      t.step(Screen::LevelUp);
      EXPECT_EQ(p.level, level - 1);
    }
    // At the threshold: this level alone, since it is below the next one.
    Session t;
    Player& p = t.s().player;
    p.level = static_cast<float>(level - 1);
    p.blessings = r.blessings;
    // With no armor bonus, max_hp equals the table value.
    p.armor_hp_bonus = 0;
    t.backend.type(" ");
    t.step(Screen::LevelUp);
    EXPECT_EQ(p.level, level);
    EXPECT_EQ(p.max_hp, r.max_hp);
    EXPECT_EQ(p.hp, r.max_hp);
    EXPECT_EQ(p.max_mp, r.max_mp);
    EXPECT_EQ(p.mp, r.max_mp);
    EXPECT_EQ(p.dp, r.dp);
    EXPECT_EQ(p.ap, r.ap);
    // A single level line, so row 2 is already the prompt.
    EXPECT_EQ(t.row(2), "press any key to continue");
  }
}

TEST(LevelUp, ArmorBonusCarriesOverToTheNewLevel) {
  Session t;
  Player& p = t.s().player;
  new_character(p, 130);
  p.level = 2;
  p.armor_hp_bonus = 600;
  t.backend.type(" ");
  t.step(Screen::LevelUp);
  EXPECT_EQ(t.row(1), "level up! to level 3!");
  // Level 3's 1400 plus the 600 bonus.
  EXPECT_EQ(p.max_hp, 2000);
  EXPECT_EQ(p.hp, 2000);
}

TEST(LevelUp, LevelEightLowersMaxMagicPoints) {
  Session t;
  Player& p = t.s().player;
  new_character(p, 330);
  p.level = 6;
  t.backend.type(" ");
  // From level 6, 330 blessings reach both 250 for level 7 and 330 for level 8.
  t.step(Screen::LevelUp);
  EXPECT_EQ(t.row(1), "level up! to level 7!");
  EXPECT_EQ(t.row(2), "level up! to level 8!");
  EXPECT_EQ(t.row(3), "press any key to continue");
  // Level 8's 400 replaces level 7's 450, so max_mp is set from the table rather than kept at the
  // higher value.
  EXPECT_EQ(p.max_mp, 400);
  EXPECT_EQ(p.mp, 400);
}

TEST(LevelUp, WaitsForAKeyThatStaysBuffered) {
  Session t;
  new_character(t.s().player, 90);
  t.backend.type("4", 60000);  // no time limit: a minute later still waits
  const auto start = t.backend.now_ms();
  EXPECT_EQ(t.step(Screen::LevelUp), Screen::Main);
  EXPECT_EQ(t.backend.now_ms() - start, 60000);
  // 90 blessings pass the thresholds 40 and 90, so two levels are gained.
  EXPECT_EQ(t.s().player.level, 2);
  EXPECT_EQ(t.io.read_key(), "4");

  // Opened again at once, the screen gains nothing more.
  t.backend.type(" ");
  // Level 3 needs 130, more than the 90 held.
  EXPECT_EQ(t.step(Screen::LevelUp), Screen::Main);
  EXPECT_EQ(t.row(1), "press any key to continue");
  EXPECT_EQ(t.s().player.level, 2);
}

TEST(LevelUp, WithNothingTypedTheWaitEndsTheProgram) {
  Session t;
  new_character(t.s().player, 40);
  // The backend has no key to give, so the wait ends with ProgramEnd.
  EXPECT_THROW(t.step(Screen::LevelUp), ProgramEnd);
  EXPECT_EQ(t.s().player.level, 1);  // the level was gained before the wait
}

}  // namespace
}  // namespace tq
