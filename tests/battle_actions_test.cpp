/*
 * Tests the battle actions escape, attack and cast, one screen step at a time, on a Session
 * prepared by set_up_fight. force_rolls fixes the generator's draws, and the backend's now_ms
 * shows how long the messages paused. Each test checks the next screen, the printed rows and the
 * player's and enemy's fields.
 */
#include <gtest/gtest.h>

#include <string>

#include "battle_fixture.h"

namespace tq {
namespace {

using test::rolls_used_up;
using test::Session;
using test::set_slot;
using test::set_up_fight;

// ---- escape ----------------------------------------------------------------------

TEST(Escape, OddsByLevelBandAndLayer) {
  // Levels come in pairs at each band's two edges (0 and 3, 4 and 7, ...), so a band's both ends
  // must give the same five odds for layers 1-5.
  const float levels[] = {0, 3, 4, 7, 8, 11, 12, 17};
  const float odds[][5] = {
      {1, 3, 6, 9, 12}, {1, 3, 6, 9, 12}, {1, 2, 4, 6, 9}, {1, 2, 4, 6, 9},
      {1, 2, 3, 5, 7},  {1, 2, 3, 5, 7},  {1, 1, 2, 4, 6}, {1, 1, 2, 4, 6},
  };
  for (int i = 0; i < 8; ++i) {
    for (int layer = 1; layer <= 5; ++layer) {
      Session s;
      set_up_fight(s);
      s.s().player.level = levels[i];
      s.s().enemy.layer = static_cast<float>(layer);
      // A roll of 0 always escapes, so the step returns Main, and escape_odds holds the number the
      // screen rolled against.
      s.backend.force_rolls({0});
      EXPECT_EQ(s.step(Screen::Escape), Screen::Main);
      EXPECT_EQ(s.s().battle.escape_odds, odds[i][layer - 1]) << "level " << levels[i] << " layer " << layer;
    }
  }
}

TEST(Escape, SucceedsOnARollOfZeroAndOtherwiseCostsTheTurn) {
  Session s;
  set_up_fight(s);
  s.s().player.status = "sle";  // an asleep player may try
  s.s().player.status_power = 2;
  s.s().enemy.layer = 4;
  s.s().enemy.status = "poi";
  s.s().enemy.status_power = 9;
  // A roll of 1 fails after a 3000 ms pause. The roll of 0 then succeeds, and its message brings
  // the clock from 3000 to 8000. Statuses on both sides survive the escape.
  s.backend.force_rolls({1});
  EXPECT_EQ(s.step(Screen::Escape), Screen::EnemyStep);
  EXPECT_EQ(s.row(1), "can't escape!!");
  EXPECT_EQ(s.backend.now_ms(), 3000);
  s.backend.force_rolls({0});
  EXPECT_EQ(s.step(Screen::Escape), Screen::Main);
  EXPECT_EQ(s.row(2), "got away safely!");
  EXPECT_EQ(s.backend.now_ms(), 8000);
  EXPECT_EQ(s.s().enemy.status, "poi");  // the next enemy starts poisoned
  EXPECT_EQ(s.s().enemy.status_power, 9);
  EXPECT_EQ(s.s().player.status, "sle");
}

TEST(Escape, LayerOneAlwaysSucceedsOnTheRealGenerator) {
  Session s;
  set_up_fight(s);
  // Odds of 1 on layer 1 make floor(unit() x 1) zero for each draw. The 13 ms sleep changes the
  // clock the generator is reseeded from, so each try draws anew.
  for (int i = 0; i < 50; ++i) {
    s.backend.sleep(13);
    EXPECT_EQ(s.step(Screen::Escape), Screen::Main);
  }
}

// ---- attack ----------------------------------------------------------------------

TEST(Attack, HitsABodyAndIsRefusedWhenAsleepOrAgainstAGhost) {
  Session s;
  set_up_fight(s);
  EXPECT_EQ(s.step(Screen::Attack), Screen::EnemyStep);
  EXPECT_EQ(s.row(1), "enemy attacked!");
  // An attack takes the enemy from 300 to 220 and pauses 3000 ms.
  EXPECT_EQ(s.s().enemy.hp, 220);
  EXPECT_EQ(s.backend.now_ms(), 3000);

  s.s().enemy.body = "gho";
  EXPECT_EQ(s.step(Screen::Attack), Screen::EnemyStep);
  EXPECT_EQ(s.row(2), "this kind of enemy can't be attacked!");
  EXPECT_EQ(s.s().enemy.hp, 220);

  s.s().player.status = "sle";
  EXPECT_EQ(s.step(Screen::Attack), Screen::EnemyStep);
  EXPECT_EQ(s.row(3), "you can't do this your too tired!");
  // Neither refusal pauses: the clock stays at 3000 and hp at 220.
  EXPECT_EQ(s.backend.now_ms(), 3000);  // no pause for a refusal
}

// ---- cast ------------------------------------------------------------------------

struct CastCase {
  const char* type;
  float power;
  float enemy_hp;    // before; enemy hp after follows
  float player_hp;   // before
  float enemy_after;
  float player_after;
  const char* enemy_status;
  const char* message;
};

TEST(Cast, EveryTypesEffect) {
  // Heal stops at 500: 400 + 200 gives 500. Absorb moves only what the enemy has: 500 against 300
  // hp leaves the enemy at 0 and lifts a player at 100 to 400. A player at 400 stops at 500.
  const CastCase cases[] = {
      {"att", 120, 300, 400, 180, 400, "", "enemy attacked!"},
      {"hea", 60, 300, 400, 300, 460, "", "player healed!"},
      {"hea", 200, 300, 400, 300, 500, "", "player healed!"},
      {"hea", 200, 300, 500, 300, 500, "", "player healed!"},
      {"poi", 25, 300, 400, 300, 400, "poi", "enemy poisoned!"},
      {"abs", 50, 300, 400, 250, 450, "", "enemy health absorbed!"},
      {"abs", 500, 300, 100, 0, 400, "", "enemy health absorbed!"},
      {"abs", 500, 300, 400, 0, 500, "", "enemy health absorbed!"},
      {"con", 4, 300, 400, 300, 400, "con", "enemy confused!"},
      {"sle", 3, 300, 400, 300, 400, "sle", "enemy falls asleep!"},
  };
  for (const CastCase& c : cases) {
    // Slots 1-3 are chosen by the keys "3"-"5". status_power starts at 77, so equality with power
    // shows that the cast wrote it.
    for (int slot = 1; slot <= 3; ++slot) {
      Session s;
      set_up_fight(s);
      set_slot(s, slot, "magic", c.type, c.power, 40);
      s.s().enemy.hp = c.enemy_hp;
      s.s().enemy.status = "";
      s.s().enemy.status_power = 77;
      s.s().player.hp = c.player_hp;
      s.s().key = std::to_string(slot + 2);
      EXPECT_EQ(s.step(Screen::Cast), Screen::EnemyStep) << c.type;
      EXPECT_EQ(s.row(1), "player casts magic");
      EXPECT_EQ(s.row(2), c.message);
      EXPECT_EQ(s.backend.now_ms(), 3000);
      // Each case's spell costs 40 of the player's 100 magic.
      EXPECT_EQ(s.s().player.mp, 60);
      EXPECT_EQ(s.s().enemy.hp, c.enemy_after) << c.type << " " << c.power;
      EXPECT_EQ(s.s().player.hp, c.player_after) << c.type << " " << c.power;
      if (std::string(c.enemy_status).empty()) continue;
      EXPECT_EQ(s.s().enemy.status, c.enemy_status);
      EXPECT_EQ(s.s().enemy.status_power, c.power);
    }
  }
}

TEST(Cast, AStatusReplacesTheEnemysStatus) {
  Session s;
  set_up_fight(s);
  s.s().enemy.status = "sle";
  s.s().enemy.status_power = 5;
  set_slot(s, 2, "venom", "poi", 30, 10);
  s.s().key = "4";
  EXPECT_EQ(s.step(Screen::Cast), Screen::EnemyStep);
  EXPECT_EQ(s.s().enemy.status, "poi");
  EXPECT_EQ(s.s().enemy.status_power, 30);
}

TEST(Cast, SatanDoesNotSleepButTheMagicIsSpent) {
  Session s;
  set_up_fight(s);
  s.s().enemy.name = "satan";
  s.s().enemy.status = "con";
  s.s().enemy.status_power = 2;
  set_slot(s, 1, "nap", "sle", 5, 45);
  s.s().key = "3";
  EXPECT_EQ(s.step(Screen::Cast), Screen::EnemyStep);
  EXPECT_EQ(s.row(2), "satan does not sleep!");
  // The refusal pauses nothing, yet 45 of the 100 magic is spent, and the enemy's confusion stays.
  EXPECT_EQ(s.backend.now_ms(), 0);
  EXPECT_EQ(s.s().player.mp, 55);
  EXPECT_EQ(s.s().enemy.status, "con");
  EXPECT_EQ(s.s().enemy.status_power, 2);
}

TEST(Cast, RefusalsForSleepReviveAndTooLittleMagic) {
  Session s;
  set_up_fight(s);
  set_slot(s, 1, "life", "rev", 300, 10);
  set_slot(s, 2, "big", "att", 300, 101);
  set_slot(s, 3, "exact", "att", 10, 100);

  // Revive from slot 1 and a cost of 101 from slot 2 are both refused back to BattleRound, each
  // after a 3000 ms pause, so the clock reaches 6000 and no magic is spent.
  s.s().key = "3";
  EXPECT_EQ(s.step(Screen::Cast), Screen::BattleRound);
  EXPECT_EQ(s.row(1), "you don't use a revive spell like this");
  s.s().key = "4";
  EXPECT_EQ(s.step(Screen::Cast), Screen::BattleRound);
  EXPECT_EQ(s.row(2), "you don't have enough magic power to use that spell");
  EXPECT_EQ(s.backend.now_ms(), 6000);
  EXPECT_EQ(s.s().player.mp, 100);

  s.s().player.status = "sle";
  EXPECT_EQ(s.step(Screen::Cast), Screen::EnemyStep);
  EXPECT_EQ(s.row(3), "you can't do this your too tired!");
  EXPECT_EQ(s.backend.now_ms(), 6000);

  s.s().player.status = "";
  s.s().key = "5";
  // A cost of 100 against 100 magic leaves 0, and the 10-power attack takes the enemy from 300 to
  // 290.
  EXPECT_EQ(s.step(Screen::Cast), Screen::EnemyStep);  // a cost equal to mp is allowed
  EXPECT_EQ(s.s().player.mp, 0);
  EXPECT_EQ(s.s().enemy.hp, 290);
}

TEST(Cast, AnEmptySlotPrintsTheCastLineAndGoesBackToTheKeys) {
  Session s;
  set_up_fight(s);
  set_slot(s, 2, "", "", 0, 0);
  s.s().key = "4";
  // An empty slot prints only "player casts", pauses nothing and spends nothing. An unknown type
  // such as "xyz" also returns to BattleKeys without spending magic.
  EXPECT_EQ(s.step(Screen::Cast), Screen::BattleKeys);
  EXPECT_EQ(s.step(Screen::Cast), Screen::BattleKeys);
  EXPECT_EQ(s.row(1), "player casts");
  EXPECT_EQ(s.row(2), "player casts");
  EXPECT_EQ(s.s().player.mp, 100);
  EXPECT_EQ(s.s().enemy.hp, 300);
  EXPECT_EQ(s.backend.now_ms(), 0);

  set_slot(s, 3, "odd", "xyz", 10, 5);
  s.s().key = "5";
  EXPECT_EQ(s.step(Screen::Cast), Screen::BattleKeys);
  EXPECT_EQ(s.s().player.mp, 100);
}

}  // namespace
}  // namespace tq
