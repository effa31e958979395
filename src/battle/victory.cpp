// The victory: satan's ending, or the rewards of an ordinary win.
#include "frame/screens.h"

namespace tq {

namespace {

// A roll pays the gold of the first row whose last_roll is at or above it, so rows must stay in
// rising last_roll order, and the last row's 17 covers every roll. Example: a roll of 9 passes 4
// and 8 and pays 700, while rolls from 12 to 17 pay 150.
struct GoldRow {
  float last_roll;  // this row pays for every roll up to here
  float gold;
};

// random_roll(18) gives 0 to 17.
constexpr GoldRow kGoldRolls[] = {{4, 300}, {8, 500}, {10, 700}, {11, 1200}, {17, 150}};

struct LayerReward {
  float blessings;
  float score;
};

// Row L - 1 holds layer L's reward; for example, layer 3 gives 3 blessings and a layer score of
// 1000.
constexpr LayerReward kLayerRewards[] = {{1, 250}, {2, 500}, {3, 1000}, {4, 2000}};  // layers 1 to 4

// Every seventh ordinary win in a row earns a continue.
constexpr float kStreakForContinue = 7;

// Satan's win ends the run: 50000 is added to the score and play goes to the high-score table,
// with no gold, blessings or streak counted.
Screen satans_ending(Game& g) {
  g.io.print({"you have defeated satan! peace is restored on heaven and earth!!"});
  g.io.print({"THE END :)"});
  g.io.play_notes("accgffdcgcgffaccegg");
  g.io.pause(12);
  g.s.play.score = g.s.play.score + 50000;
  return Screen::HighScore;
}

}  // namespace

Screen victory(Game& g) {
  State& s = g.s;
  g.io.set_colors(15);
  g.io.pause(3);
  g.io.clear_screen();
  if (s.enemy.name == "satan") return satans_ending(g);

  g.io.print({"enemy is defeated!"});
  s.battle.gold_roll = g.io.random_roll(18);
  for (const GoldRow& row : kGoldRolls) {
    if (s.battle.gold_roll > row.last_roll) continue;
    s.player.gold = s.player.gold + row.gold;
    break;
  }
  g.io.print({"earned some gold!"});
  for (int layer = 1; layer <= 4; ++layer) {
    if (s.enemy.layer != layer) continue;
    s.player.blessings = s.player.blessings + kLayerRewards[layer - 1].blessings;
    s.battle.layer_score = kLayerRewards[layer - 1].score;
  }
  s.play.score = s.play.score + s.enemy.score_bonus + s.battle.layer_score;
  s.battle.score_gain = s.enemy.score_bonus + s.battle.layer_score;
  g.io.print({"you earn a score of", printed(s.battle.score_gain)});
  g.io.print({"current score:", printed(s.play.score)});
  g.io.print({"earned some blessings + !!"});
  s.play.win_streak = s.play.win_streak + 1;
  // The equality test and the reset to 0 make the count start again after each continue.
  if (s.play.win_streak == kStreakForContinue) {
    g.io.print({"you defeated 7 enemies in a row!"});
    g.io.print({"you earn a continue! congrats :)"});
    s.play.continues = s.play.continues + 1;
    s.play.win_streak = 0;
  }
  g.io.print({"press any key to continue!"});
  s.enemy.status = "";
  g.io.pause();
  return Screen::Main;
}

}  // namespace tq
