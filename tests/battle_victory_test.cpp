/*
 * Drives the victory screen through the test Session. Each case seeds a fight with set_up_fight,
 * fixes the random rolls and typed keys on the backend, steps from one Screen to the next, and
 * checks the printed rows, the clock and the rewards written back into the state. Gold comes from
 * the forced roll, and blessings and score come from the enemy's layer. The seventh win in a row
 * earns a continue, and satan gives a fixed ending. The last case plays whole fights from the
 * portal on unforced rolls.
 */
#include <gtest/gtest.h>

#include <string>

#include "battle_fixture.h"

namespace tq {
namespace {

using test::fg;
using test::Session;
using test::set_slot;
using test::set_up_fight;

TEST(Victory, AnEnemyKilledByItsOwnPoisonPaysTheRewards) {
  Session s;
  set_up_fight(s);
  Enemy& e = s.s().enemy;
  e.hp = 20;
  e.status = "poi";
  e.status_power = 20;
  s.s().play.score = 1000;
  s.s().player.gold = 900;
  s.s().player.blessings = 4;
  s.s().play.win_streak = 2;
  s.io.set_colors(2);
  // Poison of 20 against 20 hp ends the enemy's turn in a win before any reward is paid.
  EXPECT_EQ(s.step(Screen::EnemyStep), Screen::Victory);
  // Roll 11 pays 1200 gold, so 900 + 1200 = 2100 below.
  s.backend.force_rolls({11});
  s.backend.type("5", 4000);  // a key after the opening pause ends the closing wait
  EXPECT_EQ(s.step(Screen::Victory), Screen::Main);
  EXPECT_EQ(s.screen(),
            "enemy is defeated!\n"
            "earned some gold!\n"
            "you earn a score of 275\n"
            "current score: 1275\n"
            "earned some blessings + !!\n"
            "press any key to continue!" +
                std::string(19, '\n'));
  EXPECT_EQ(fg(s, 1, 1), 15);
  EXPECT_EQ(s.backend.now_ms(), 4000);
  EXPECT_EQ(s.io.read_key(), "5");  // stays buffered for the main screen
  EXPECT_EQ(s.s().player.gold, 2100);
  EXPECT_EQ(s.s().player.blessings, 5);
  EXPECT_EQ(s.s().play.score, 1275);
  EXPECT_EQ(s.s().battle.score_gain, 275);
  EXPECT_EQ(s.s().play.win_streak, 3);
  // The win clears the enemy's status name but leaves its power as it was.
  EXPECT_EQ(e.status, "");
  EXPECT_EQ(e.status_power, 20);
}

TEST(Victory, GoldByRollAndRewardsByLayer) {
  // Each gold amount pairs with the roll at the same index: 0 and 4 give 300, 5 and 8 give 500, 9
  // and 10 give 700, 11 alone gives 1200, and 12 and 17 give 150.
  const int rolls[] = {0, 4, 5, 8, 9, 10, 11, 12, 17};
  const float gold[] = {300, 300, 500, 500, 700, 700, 1200, 150, 150};
  const float blessings[] = {1, 2, 3, 4};
  const float layer_scores[] = {250, 500, 1000, 2000};
  for (int i = 0; i < 9; ++i) {
    // Layers cycle 1 to 4 across the nine runs, so roll 11 at index 6 is tried on layer 3.
    const int layer = i % 4 + 1;
    Session s;
    set_up_fight(s);
    s.s().enemy.layer = static_cast<float>(layer);
    s.s().enemy.score_bonus = 1000;
    s.backend.force_rolls({rolls[i]});
    s.backend.type(" ", 4000);
    EXPECT_EQ(s.step(Screen::Victory), Screen::Main);
    EXPECT_EQ(s.s().player.gold, gold[i]) << "roll " << rolls[i];
    EXPECT_EQ(s.s().player.blessings, blessings[layer - 1]);
    // The gain is score_bonus plus the layer amount, which is also the number printed on row 3;
    // for layer 2 that is 1000 + 500 = 1500.
    EXPECT_EQ(s.s().play.score, 1000 + layer_scores[layer - 1]);
    EXPECT_EQ(s.row(3), "you earn a score of " + std::to_string(static_cast<int>(1000 + layer_scores[layer - 1])));
  }
}

TEST(Victory, TheSeventhWinInARowEarnsAContinue) {
  Session s;
  set_up_fight(s);
  s.s().play.win_streak = 6;
  s.s().play.continues = 4;
  s.backend.force_rolls({0});
  s.backend.type(" ", 4000);
  EXPECT_EQ(s.step(Screen::Victory), Screen::Main);
  EXPECT_EQ(s.row(6), "you defeated 7 enemies in a row!");
  EXPECT_EQ(s.row(7), "you earn a continue! congrats :)");
  EXPECT_EQ(s.row(8), "press any key to continue!");
  EXPECT_EQ(s.s().play.continues, 5);
  // Earning the continue resets the streak, so the next win counts as the first.
  EXPECT_EQ(s.s().play.win_streak, 0);

  // A second victory on the same session, without a new set_up_fight.
  s.backend.force_rolls({0});
  s.backend.type(" ", 4000);
  EXPECT_EQ(s.step(Screen::Victory), Screen::Main);
  // With no streak message, the prompt moves up to row 6.
  EXPECT_EQ(s.row(6), "press any key to continue!");
  EXPECT_EQ(s.s().play.win_streak, 1);
  EXPECT_EQ(s.s().play.continues, 5);
}

TEST(Victory, SatansEndingAddsExactlyFiftyThousand) {
  Session s;
  set_up_fight(s);
  State& st = s.s();
  st.enemy.name = "satan";
  st.enemy.layer = 5;
  st.enemy.status = "poi";
  st.enemy.status_power = 12;
  st.play.score = 12345;
  st.play.win_streak = 6;
  st.play.continues = 3;
  st.player.gold = 777;
  st.player.blessings = 40;
  // Printed before the step, so the screen check below shows the ending starts from a cleared
  // page.
  s.io.print({"enemy is hurt by poison!"});
  EXPECT_EQ(s.step(Screen::Victory), Screen::HighScore);
  EXPECT_EQ(s.screen(),
            "you have defeated satan! peace is restored on heaven and earth!!\nTHE END :)" +
                std::string(23, '\n'));
  // Exactly one sound is played for the ending.
  EXPECT_EQ(s.backend.sounds.size(), 1u);
  // 12345 + 50000; the streak, continues, gold, blessings and enemy status checked below stay as
  // they were, so no ordinary reward is paid.
  EXPECT_EQ(st.play.score, 62345);
  EXPECT_EQ(st.play.win_streak, 6);
  EXPECT_EQ(st.play.continues, 3);
  EXPECT_EQ(st.player.gold, 777);
  EXPECT_EQ(st.player.blessings, 40);
  EXPECT_EQ(st.enemy.status, "poi");
  EXPECT_EQ(st.enemy.status_power, 12);
}

// ---- a whole fight ---------------------------------------------------------------

TEST(Fight, FromThePortalToTheMainScreenOnTheRealGenerator) {
  for (int fight = 0; fight < 40; ++fight) {
    Session s;
    // Each of the 40 runs starts at a different clock time.
    s.backend.sleep(fight * 977);
    Player& p = s.s().player;
    p.level = 0;
    p.hp = p.max_hp = 20000;
    p.mp = p.max_mp = 150;
    p.ap = 80;
    s.s().spell_slots[0] = SpellSlot{"bolt", "att", "attacking", 150, 0};
    s.s().play.continues = 12;
    // Key 1 at the portal; every fight is then expected to end on layer 1.
    s.backend.type("1");
    Screen screen = Screen::HellPortal;
    int steps = 0;
    bool won = false;
    // The step cap ends a run that never reaches the main screen, and the ASSERT below then
    // reports which fight it was.
    while (screen != Screen::Main && steps++ < 2000) {
      // Key 3 is typed at every battle prompt until the fight ends.
      if (screen == Screen::BattleKeys) s.backend.type("3");
      if (screen == Screen::Victory) {
        won = true;
        s.backend.type("x", 4000);
      }
      screen = s.step(screen);
    }
    ASSERT_EQ(screen, Screen::Main) << "fight " << fight;
    EXPECT_TRUE(won);
    EXPECT_EQ(s.row(6), "press any key to continue!");
    EXPECT_EQ(p.blessings, 1);
    // A layer-1 win adds score_bonus + 250.
    EXPECT_EQ(s.s().play.score, s.s().enemy.score_bonus + 250);
    EXPECT_EQ(s.s().play.win_streak, 1);
    EXPECT_EQ(s.s().enemy.layer, 1);
    EXPECT_EQ(s.s().enemy.status, "");
    // Every scripted key was read.
    EXPECT_TRUE(s.backend.script_done());
  }
}

}  // namespace
}  // namespace tq
