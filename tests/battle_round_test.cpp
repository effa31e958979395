/*
 * Steps the screens around a round of the fight: the hell portal that picks a layer, BattleRound's
 * status step and defeat handling, BattleScreen drawing both status lines and the menu, and
 * BattleKeys handing a key on. Most tests lay out the standard fight with set_up_fight (player hp
 * 400/500, mp 100/150, ap 80, dp 10; orc hp 300, ap 50, low mark 50), then force dice and typed
 * keys through the backend. They check rows, cell colours through fg, the clock and the records.
 * set_slot fills spell slots by their 1-based number.
 */
#include <gtest/gtest.h>

#include <string>

#include "battle_fixture.h"

namespace tq {
namespace {

using test::fg;
using test::rolls_used_up;
using test::Session;
using test::set_slot;
using test::set_up_fight;

// ---- the hell portal -------------------------------------------------------------

TEST(HellPortal, DrawsItsMenuAndIgnoresOtherKeys) {
  Session s;
  // 0, 6, q, A and Enter are not layer keys and are skipped; 3 picks layer 3 and moves on to
  // EnemySpawn.
  s.backend.type("06qA\r3");
  EXPECT_EQ(s.step(Screen::HellPortal), Screen::EnemySpawn);
  EXPECT_EQ(s.s().enemy.layer, 3);
  // The menu fills seven rows, and the 18 newlines are the blank rest of the screen.
  EXPECT_EQ(s.screen(),
            "enter portal to hell and choose fighting layer\n1 - layer 1\n2 - layer 2\n3 - layer 3\n"
            "4 - layer 4\n5 - layer 5: fight satan\nspace - back to main screen" +
                std::string(18, '\n'));
  // A space leaves for the main screen.
  s.backend.type(" ");
  EXPECT_EQ(s.step(Screen::HellPortal), Screen::Main);
}

// Player level, the key typed, the screen expected next and the message on row 8.
struct PortalCase {
  float level;
  const char* key;
  Screen next;
  const char* message;  // on row 8
};

TEST(HellPortal, ClosesLayerOneAboveLevelSixAndLayerTwoAboveTwelve) {
  // Level 6 may still enter layer 1 but level 7 may not. Level 12 may enter layer 2 but level 13
  // may not. Layers 3 to 5 stay open at level 17, and level 0 reaches layer 1.
  const PortalCase cases[] = {
      {6, "1", Screen::EnemySpawn, ""},
      {7, "1", Screen::Main, "layer 1 is closed! can't enter!"},
      {12, "2", Screen::EnemySpawn, ""},
      {13, "2", Screen::Main, "layer 2 is closed! can't enter!"},
      {0, "1", Screen::EnemySpawn, ""},
      {17, "3", Screen::EnemySpawn, ""},
      {17, "4", Screen::EnemySpawn, ""},
      {17, "5", Screen::EnemySpawn, ""},
  };
  for (const PortalCase& c : cases) {
    Session s;
    s.s().player.level = c.level;
    // No menu key gives layer 9, so a refusal shows as the layer staying 9.
    s.s().enemy.layer = 9;
    s.backend.type(c.key);
    const auto start = s.backend.now_ms();
    EXPECT_EQ(s.step(Screen::HellPortal), c.next) << c.level << " " << c.key;
    EXPECT_EQ(s.row(8), c.message);
    if (c.next == Screen::Main) {
      EXPECT_EQ(s.backend.now_ms() - start, 5000);  // pause(5)
      EXPECT_EQ(s.s().enemy.layer, 9);              // nothing changed
    } else {
      EXPECT_EQ(s.s().enemy.layer, std::stof(c.key));
    }
  }
}

TEST(HellPortal, AKeyEndsTheClosedLayerPauseAndWaitsForTheMainScreen) {
  Session s;
  s.s().player.level = 7;
  s.backend.type("1");
  // The 5 is typed 1200 ms into the 5-second pause.
  s.backend.type("5", 1200);
  EXPECT_EQ(s.step(Screen::HellPortal), Screen::Main);
  EXPECT_EQ(s.backend.now_ms(), 1200);
  // The key that ended the pause is still waiting for the main screen.
  EXPECT_EQ(s.io.read_key(), "5");
}

// ---- the player's status step ---------------------------------------------------------

TEST(BattleRound, PoisonDefeatsThePlayerBeforeTheScreenIsDrawn) {
  Session s;
  set_up_fight(s);
  Player& p = s.s().player;
  p.status = "poi";
  // The power equals hp 400, so poison brings hp to 0 and defeats the player.
  p.status_power = 400;
  // No spell slot is set, so nothing can revive the player.
  p.mp = 3;
  s.s().play.continues = 3;
  s.s().play.win_streak = 5;
  s.s().enemy.status = "con";
  s.s().enemy.status_power = 2;
  s.io.print({"the last line of the fight"});
  EXPECT_EQ(s.step(Screen::BattleRound), Screen::Main);
  EXPECT_EQ(s.row(1), "the last line of the fight");
  EXPECT_EQ(s.row(2), "player is hurt by poison!");
  EXPECT_EQ(s.row(3), "player was defeated...");
  EXPECT_EQ(s.row(4), " 2 continues left...");
  EXPECT_EQ(fg(s, 3, 1), 15);
  EXPECT_EQ(s.backend.now_ms(), 8000);  // pause(3), then pause(5)
  // Defeat restores hp and mp to their maxima, spends one continue (3 to 2), resets the win
  // streak, and clears the enemy's status while keeping its power.
  EXPECT_EQ(p.hp, 500);
  EXPECT_EQ(p.mp, 150);
  EXPECT_EQ(p.status, "poi");  // survives the defeat
  EXPECT_EQ(p.status_power, 400);
  EXPECT_EQ(s.s().play.continues, 2);
  EXPECT_EQ(s.s().play.win_streak, 0);
  EXPECT_EQ(s.s().enemy.status, "");
  EXPECT_EQ(s.s().enemy.status_power, 2);
}

TEST(BattleRound, PoisonThatLeavesHitPointsGoesOnToTheScreen) {
  Session s;
  set_up_fight(s);
  s.s().player.status = "poi";
  // 400 - 399 leaves 1 hp, so the round goes on to the screen.
  s.s().player.status_power = 399;
  EXPECT_EQ(s.step(Screen::BattleRound), Screen::BattleScreen);
  EXPECT_EQ(s.s().player.hp, 1);
  EXPECT_EQ(s.s().player.status_power, 399);  // never counted down
}

TEST(BattleRound, ConfusionWithOneRoundLeftRollsOnceAndStartsTheRoundAgain) {
  Session s;
  set_up_fight(s);
  Player& p = s.s().player;
  p.status = "con";
  p.status_power = 1;
  // The first 2 makes the player hurt itself. The second 2 would be the next confusion roll, but
  // confusion has ended by then.
  s.backend.force_rolls({2, 2});
  EXPECT_EQ(s.step(Screen::BattleRound), Screen::BattleRound);
  EXPECT_EQ(s.row(1), "player hurt itself in confusion!");
  EXPECT_EQ(p.hp, 320);  // its own attack power, no defence
  // The count 1 reaches 0 and clears the status, so the round starts over without it.
  EXPECT_EQ(p.status, "");
  EXPECT_EQ(p.status_power, 0);
  EXPECT_EQ(s.step(Screen::BattleRound), Screen::BattleScreen);
  EXPECT_EQ(s.backend.forced_roll(3), 2) << "no second roll";
  EXPECT_EQ(s.step(Screen::BattleScreen), Screen::BattleKeys);
  // Once the status is gone the player line is white (15) again.
  EXPECT_EQ(fg(s, 2, 1), 15);
}

TEST(BattleRound, ConfusionCountsDownWithoutHarmOnOtherRolls) {
  Session s;
  set_up_fight(s);
  Player& p = s.s().player;
  p.status = "con";
  p.status_power = 3;
  // A roll of 1 does no harm but still counts 3 down to 2, with no message and no pause.
  s.backend.force_rolls({1});
  EXPECT_EQ(s.step(Screen::BattleRound), Screen::BattleScreen);
  EXPECT_EQ(p.hp, 400);
  EXPECT_EQ(p.status, "con");
  EXPECT_EQ(p.status_power, 2);
  EXPECT_EQ(s.row(1), "");
  EXPECT_EQ(s.backend.now_ms(), 0);
}

TEST(BattleRound, SleepLastsTwoTurnsAndEndsOnTheThirdScreen) {
  Session s;
  set_up_fight(s);
  Player& p = s.s().player;
  p.status = "sle";
  p.status_power = 3;
  for (int round = 1; round <= 2; ++round) {
    // Each of the first two screens counts sleep down (3 to 2, then to 1), shows the message in
    // colour 3 and still draws the menu.
    EXPECT_EQ(s.step(Screen::BattleRound), Screen::BattleScreen);
    EXPECT_EQ(s.step(Screen::BattleScreen), Screen::BattleKeys);
    EXPECT_EQ(s.row(3), "player is asleep, he can't fight");
    EXPECT_EQ(s.row(4), "1 - attack");
    EXPECT_EQ(fg(s, 3, 1), 3);
    EXPECT_EQ(p.status_power, 3 - round);
    s.backend.type("1");
    // The attack is refused while asleep, and the orc then hits for 40.
    EXPECT_EQ(s.step(Screen::BattleKeys), Screen::Attack);
    EXPECT_EQ(s.step(Screen::Attack), Screen::EnemyStep);
    EXPECT_EQ(s.row(10), "you can't do this your too tired!");
    EXPECT_EQ(s.step(Screen::EnemyStep), Screen::BattleRound);  // the orc attacks
  }
  EXPECT_EQ(s.s().enemy.hp, 300);
  EXPECT_EQ(p.hp, 400 - 2 * 40);
  EXPECT_EQ(s.step(Screen::BattleRound), Screen::BattleScreen);
  const auto before = s.backend.now_ms();
  // On the third screen the count reaches 0. The message shows without a menu, the status clears
  // and the round starts again.
  EXPECT_EQ(s.step(Screen::BattleScreen), Screen::BattleRound);
  EXPECT_EQ(s.row(3), "player is asleep, he can't fight");
  EXPECT_EQ(s.row(4), "");
  EXPECT_EQ(p.status, "");
  EXPECT_EQ(s.step(Screen::BattleRound), Screen::BattleScreen);
  EXPECT_EQ(s.step(Screen::BattleScreen), Screen::BattleKeys);
  EXPECT_EQ(s.row(3), "1 - attack");
  EXPECT_EQ(s.backend.now_ms(), before);  // no pause
}

// ---- the defeat ----------------------------------------------------------------------

TEST(Defeat, OnlyTheFirstReviveSlotIsTried) {
  Session s;
  set_up_fight(s);
  Player& p = s.s().player;
  p.hp = -5;
  // Slot 1's revive costs 50, more than mp 30. Slot 2 could be paid but is never tried, so the
  // player is defeated.
  p.mp = 30;
  set_slot(s, 1, "life", "rev", 300, 50);
  set_slot(s, 2, "cheap life", "rev", 300, 10);
  EXPECT_EQ(s.step(Screen::BattleRound), Screen::Main);
  EXPECT_EQ(s.row(1), "player was defeated...");
  EXPECT_EQ(p.hp, 500);
  EXPECT_EQ(p.mp, 150);
}

TEST(Defeat, ARevivalRestoresUpToTheMaximumAndSkipsTheStatusStep) {
  Session s;
  set_up_fight(s);
  Player& p = s.s().player;
  p.hp = 0;
  p.mp = 60;
  p.status = "poi";
  p.status_power = 7;
  // Slot 1 is not a revive, so slot 2 is the first "rev" slot and is the one used.
  set_slot(s, 1, "fire", "att", 100, 10);
  set_slot(s, 2, "life", "rev", 900, 50);
  s.io.set_colors(4);
  // Poison 7 first takes hp from 0 to -7. The revive's power 900 stops at max 500, it costs 50 of
  // the 60 mp, and no continue is spent.
  EXPECT_EQ(s.step(Screen::BattleRound), Screen::BattleScreen);
  EXPECT_EQ(s.row(1), "player is hurt by poison!");
  EXPECT_EQ(s.row(2), "player was near defeat then revived by revive spell!!");
  EXPECT_EQ(fg(s, 2, 1), 15);
  EXPECT_EQ(s.backend.now_ms(), 8000);
  EXPECT_EQ(p.hp, 500);
  EXPECT_EQ(p.mp, 10);
  EXPECT_EQ(s.s().play.continues, 12);
}

TEST(Defeat, ARevivalReplacesTheHitPointsAndAZeroPowerStillLoses) {
  Session s;
  set_up_fight(s);
  Player& p = s.s().player;
  p.hp = -40;
  p.mp = 60;
  set_slot(s, 3, "life", "rev", 120, 60);  // a cost equal to mp is paid
  EXPECT_EQ(s.step(Screen::BattleRound), Screen::BattleScreen);
  // The revive sets hp to its power, not to -40 + 120.
  EXPECT_EQ(p.hp, 120);
  EXPECT_EQ(p.mp, 0);

  p.hp = -1;
  p.mp = 60;
  // A power of 0 revives to 0 hp, which still counts as a defeat.
  set_slot(s, 3, "dud", "rev", 0, 20);
  EXPECT_EQ(s.step(Screen::BattleRound), Screen::Main);
  EXPECT_EQ(p.hp, 500);
  EXPECT_EQ(p.mp, 150);
}

TEST(Defeat, TheLastContinueThenGameOver) {
  Session s;
  set_up_fight(s);
  Player& p = s.s().player;
  s.s().play.continues = 1;
  p.hp = -1;
  EXPECT_EQ(s.step(Screen::BattleRound), Screen::Main);
  // Spending the last continue plays no sound.
  EXPECT_EQ(s.row(2), " 0 continues left...");
  EXPECT_EQ(s.s().play.continues, 0);
  EXPECT_TRUE(s.backend.sounds.empty());

  s.io.clear_screen();
  p.hp = -1;
  // At 0 continues a defeat is game over: the high-score screen follows, one sound plays, and hp
  // is still restored.
  EXPECT_EQ(s.step(Screen::BattleRound), Screen::HighScore);
  EXPECT_EQ(s.row(1), "player was defeated...");
  EXPECT_EQ(s.row(2), "you are out of continues! GAME OVER!");
  EXPECT_EQ(s.row(3), "");
  EXPECT_EQ(s.backend.sounds.size(), 1u);
  EXPECT_EQ(s.s().play.continues, 0);
  EXPECT_EQ(p.hp, 500);
}

// ---- the battle screen ---------------------------------------------------------------

TEST(BattleScreen, DrawsTheTwoStatusLinesAndTheMenu) {
  Session s;
  set_up_fight(s);
  set_slot(s, 1, "fire", "att", 100, 20);
  set_slot(s, 3, "nap", "sle", 3, 45);
  // Negative mp on either side is both shown and stored as 0.
  s.s().player.mp = -7;
  s.s().enemy.mp = -2;
  s.io.print({"old"});
  EXPECT_EQ(s.step(Screen::BattleScreen), Screen::BattleKeys);
  // Slot 2 is empty, so its line has a blank name and 0 MP. Slots 1 to 3 appear as menu keys 3 to
  // 5.
  EXPECT_EQ(s.screen(),
            "enemy demon: orc|| hp: 300 | mp: 0 | ap: 50\n"
            "player-level: 3 || hp: ( 400 / 500 ) | mp: ( 0 / 150 ) | ap: 80 || dp: 10\n"
            "1 - attack\n"
            "2 - use an item\n"
            "3 - use spell: fire needs: 20 MP\n"
            "4 - use spell:  needs: 0 MP\n"
            "5 - use spell: nap needs: 45 MP\n"
            "6 - try to take exit portal" +
                std::string(17, '\n'));
  EXPECT_EQ(s.s().player.mp, 0);
  EXPECT_EQ(s.s().enemy.mp, 0);
}

TEST(BattleScreen, ALongPlayerLineWrapsAndPushesTheMenuDown) {
  Session s;
  set_up_fight(s);
  Player& p = s.s().player;
  p.level = 9;
  p.hp = p.max_hp = 1500;
  p.mp = p.max_mp = 1500;
  p.ap = 1000;
  p.dp = 100;
  EXPECT_EQ(s.step(Screen::BattleScreen), Screen::BattleKeys);
  // The player line wraps onto row 3 and pushes the menu down one row.
  EXPECT_EQ(s.row(2), "player-level: 9 || hp: ( 1500 / 1500 ) | mp: ( 1500 / 1500 ) | ap: 1000 || dp:");
  EXPECT_EQ(s.row(3), " 100");
  EXPECT_EQ(s.row(4), "1 - attack");
}

// Hp and status for each side, and the foreground colour expected on the enemy line (row 1) and on
// the player line (row 2).
struct ColourCase {
  const char* what;
  float enemy_hp;
  std::string enemy_status;
  float player_hp;
  std::string player_status;
  int enemy_fg;
  int player_fg;
};

TEST(BattleScreen, StatusColoursAndRedAtLowHitPoints) {
  // The player line is red (4) when hp is at most floor(max_hp / 6): 500 / 6 floors to 83, so 83
  // is red and 84 is not. The enemy line is red at or below low_hp_mark 50. The status colours are
  // poi 2, sle 3 and con 5, and red overrides them. An unknown status keeps the colour already in
  // force, here the enemy line's red.
  const ColourCase cases[] = {
      {"plain", 300, "", 400, "", 15, 15},
      {"player at 84 of 500", 300, "", 84, "", 15, 15},
      {"player at 83 of 500", 300, "", 83, "", 15, 4},
      {"enemy at its mark", 50, "", 400, "", 4, 15},
      {"enemy above its mark", 51, "", 400, "", 15, 15},
      {"statuses", 300, "poi", 400, "sle", 2, 3},
      {"confused", 300, "con", 400, "con", 5, 5},
      {"asleep enemy, poisoned player", 300, "sle", 400, "poi", 3, 2},
      {"red wins on both lines", 10, "poi", 83, "con", 4, 4},
      {"an unknown status keeps the colour before it", 10, "xyz", 400, "xyz", 4, 4},
  };
  for (const ColourCase& c : cases) {
    Session s;
    set_up_fight(s);
    s.s().enemy.hp = c.enemy_hp;
    s.s().enemy.status = c.enemy_status;
    s.s().enemy.status_power = 5;
    s.s().player.hp = c.player_hp;
    s.s().player.status = c.player_status;
    s.s().player.status_power = 5;
    EXPECT_EQ(s.step(Screen::BattleScreen), Screen::BattleKeys);
    EXPECT_EQ(fg(s, 1, 1), c.enemy_fg) << c.what;
    EXPECT_EQ(fg(s, 2, 1), c.player_fg) << c.what;
    EXPECT_EQ(fg(s, 8, 1), c.player_fg) << c.what << ": the menu keeps the player's colour";
  }
}

TEST(BattleScreen, TheRedLineFollowsTheCurrentMaximum) {
  Session s;
  set_up_fight(s);
  s.s().player.max_hp = 505;  // 84.1666..., floor 84
  s.s().player.hp = 84;
  s.step(Screen::BattleScreen);
  EXPECT_EQ(fg(s, 2, 1), 4);
}

TEST(BattleKeys, HandsEachKeyOnAndIgnoresTheRest) {
  struct KeyCase {
    const char* keys;
    Screen next;
  };
  // Keys other than 1 to 6 are skipped, and 3, 4 and 5 all lead to Cast.
  const KeyCase cases[] = {
      {"x7 06", Screen::Escape}, {"1", Screen::Attack},  {"2", Screen::BattleItems},
      {"3", Screen::Cast},       {"q4", Screen::Cast},   {"05", Screen::Cast},
  };
  for (const KeyCase& c : cases) {
    Session s;
    s.backend.type(c.keys);
    EXPECT_EQ(s.step(Screen::BattleKeys), c.next) << c.keys;
    // The last typed key is kept in key, and script_done shows that every typed key was read.
    EXPECT_EQ(s.s().key, std::string(1, c.keys[std::string(c.keys).size() - 1]));
    EXPECT_TRUE(s.backend.script_done());
  }
}

}  // namespace
}  // namespace tq
