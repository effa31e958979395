/*
 * Checks how the enemy of a fight is made. EnemySpawn picks the kind, and layer 5 is always satan.
 * SpawnByKind draws hp, mp, ap and the spell within the ranges of the enemy table, SpellRedraw
 * draws only a new spell, and SpawnEnd sets the low-hit-point mark and the score bonus. Tests on
 * fixed rolls trace which draws a rejected value makes repeat. A long run on the real generator
 * checks every draw against kind_row, stat_row and spell_row for every kind and layer.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "battle/enemy_table.h"
#include "battle_fixture.h"

namespace tq {
namespace {

using test::rolls_used_up;
using test::Session;

// ---- the score-bonus ladder ---------------------------------------------------

struct BonusCase {
  // Player hp and enemy hp before SpawnEnd, and the score bonus expected from them.
  float player_hp;
  float enemy_hp;
  float bonus;
};

// spell_redraw 0 lets SpawnEnd compute, and score_bonus -1 shows that a value was written.
Screen spawn_end_with(Session& s, float player_hp, float enemy_hp) {
  s.s().player.hp = player_hp;
  s.s().enemy.hp = enemy_hp;
  s.s().enemy.spell_redraw = 0;
  s.s().enemy.score_bonus = -1;
  return s.step(Screen::SpawnEnd);
}

TEST(ScoreBonus, WorkedCasesAndTheBoundaryOfEveryDivisor) {
  // The bonus belongs to the highest divisor d for which player_hp / d is above enemy_hp, and it
  // is 25 when even 0.25 fails. Each pair sits on one divisor's edge: 2 / 0.25 = 8 is not above 8,
  // which gives 25, but it is above 7, which gives 100.
  const BonusCase cases[] = {
      // the worked cases
      {1000, 1000, 2100}, {500, 250, 4500}, {300, 1000, 100}, {600, 1000, 500},
      {0, 1000, 25}, {-20, 5, 25}, {500, 35500, 25},
      // player hp / divisor equal to the enemy's hp does not hold; one less does
      {2, 8, 25}, {2, 7, 100},            // 0.25
      {3, 10, 100}, {3, 9, 250},          // 0.3
      {300, 1000, 100}, {300, 999, 250},  // 0.3 at a larger scale
      {3, 6, 250}, {3, 5, 500},           // 0.5
      {3, 5, 500}, {3, 4, 1000},          // 0.6
      {600, 1000, 500}, {600, 999, 1000}, // 0.6 at a larger scale
      {6, 8, 1000}, {6, 7, 1500},         // 0.75
      {9, 10, 1500}, {9, 9, 2100},        // 0.9
      {900, 1000, 1500}, {900, 999, 2100},
      {35, 28, 2100}, {35, 27, 2500},     // 1.25
      {13, 10, 2500}, {13, 9, 3000},      // 1.3
      {1300, 1000, 2500}, {1300, 999, 3000},
      {24, 16, 3000}, {24, 15, 3700},     // 1.5
      {8, 5, 3700}, {8, 4, 4500},         // 1.6
      {1600, 1000, 3700}, {1600, 999, 4500},
      {10, 5, 4500}, {10, 4, 4700},       // 2
      {15, 6, 4700}, {15, 5, 5000},       // 2.5
      {12, 4, 5000}, {12, 3, 6000},       // 3
      {12, 3, 6000}, {12, 2, 8500},       // 4
      {24, 4, 8500}, {24, 3, 9000},       // 6
      {24, 3, 9000}, {24, 2, 11000},      // 8
      {84, 7, 11000}, {84, 6, 13000},     // 12
      {112, 8, 13000}, {112, 7, 15000},   // 14
      {144, 9, 15000}, {144, 8, 17000},   // 16
      {18, 1, 17000}, {18, 0, 19000},     // 18
      {500, 1, 19000},
  };
  for (const BonusCase& c : cases) {
    Session s;
    EXPECT_EQ(spawn_end_with(s, c.player_hp, c.enemy_hp), Screen::BattleRound);
    EXPECT_EQ(s.s().enemy.score_bonus, c.bonus) << c.player_hp << " vs " << c.enemy_hp;
  }
}

TEST(SpawnEnd, FixesTheLowHitPointMarkUnlessTheSpellWasRedrawn) {
  Session s;
  s.s().player.hp = 500;
  s.s().enemy.hp = 299;
  EXPECT_EQ(s.step(Screen::SpawnEnd), Screen::BattleRound);
  // 299 / 6 = 49.83, kept as 49.
  EXPECT_EQ(s.s().enemy.low_hp_mark, 49);

  EXPECT_EQ(s.s().enemy.score_bonus, 4500);  // 500 / 1.6 > 299, 500 / 2 is not

  // With spell_redraw set, SpawnEnd writes neither the mark nor the bonus, although hp is now
  // 6000.
  s.s().enemy.spell_redraw = 1;
  s.s().enemy.hp = 6000;
  EXPECT_EQ(s.step(Screen::SpawnEnd), Screen::BattleRound);
  EXPECT_EQ(s.s().enemy.low_hp_mark, 49);
  EXPECT_EQ(s.s().enemy.score_bonus, 4500);
  // Spawning draws nothing, so all 24 rows stay blank.
  EXPECT_EQ(s.screen(), std::string(24, '\n'));  // the spawn prints nothing
}

// ---- satan ----------------------------------------------------------------------

TEST(EnemySpawn, LayerFiveIsAlwaysSatanAndKeepsKindAndStatus) {
  Session s;
  Enemy& e = s.s().enemy;
  e.layer = 5;
  e.kind = 7;
  e.spell_redraw = 1;
  e.status = "poi";
  e.status_power = 33;
  s.s().player.hp = 500;
  // Layer 5 skips SpawnByKind and goes straight to SpawnEnd.
  EXPECT_EQ(s.step(Screen::EnemySpawn), Screen::SpawnEnd);
  EXPECT_EQ(s.step(Screen::SpawnEnd), Screen::BattleRound);
  EXPECT_EQ(e.body, "bod");
  EXPECT_EQ(e.name, "satan");
  EXPECT_EQ(e.hp, 35500);
  EXPECT_EQ(e.mp, 1200);
  EXPECT_EQ(e.ap, 2000);
  EXPECT_EQ(e.spell_name, "hell");
  EXPECT_EQ(e.spell_power, 800);
  EXPECT_EQ(e.spell_type_code, "poi");
  EXPECT_EQ(e.spell_mp_cost, 100);
  EXPECT_EQ(e.kind, 7);
  // spell_redraw is cleared.
  EXPECT_EQ(e.spell_redraw, 0);
  // 35500 / 6 = 5916.67, kept as 5916. The bonus stays 25 because 500 / 0.25 = 2000 is not above
  // 35500.
  EXPECT_EQ(e.low_hp_mark, 5916);
  EXPECT_EQ(e.score_bonus, 25);
  EXPECT_EQ(e.status, "poi");
  EXPECT_EQ(e.status_power, 33);
}

// ---- draws and retry scopes on fixed rolls ------------------------------------------

TEST(SpawnByKind, OrcRedrawsEverythingAfterARejectionAndWritesNoSpell) {
  Session s;
  Enemy& e = s.s().enemy;
  e = Enemy{};
  e.kind = 3;
  e.layer = 1;
  e.spell_name = "fire";
  e.spell_power = 250;
  e.spell_type_code = "att";
  e.spell_mp_cost = 30;
  e.mp = 77;
  // hp 100 rejected (300-399); hp 350, ap 50 rejected (100-399); hp 320, ap 200.
  s.backend.force_rolls({100, 350, 50, 320, 200});
  EXPECT_EQ(s.step(Screen::SpawnByKind), Screen::SpawnEnd);
  EXPECT_TRUE(rolls_used_up(s));
  EXPECT_EQ(e.name, "orc");
  EXPECT_EQ(e.body, "bod");
  EXPECT_EQ(e.kind, 3);
  EXPECT_EQ(e.hp, 320);
  EXPECT_EQ(e.ap, 200);
  // A kind without a spell gets mp 0 and keeps the spell fields the last enemy left.
  EXPECT_EQ(e.mp, 0);
  EXPECT_EQ(e.spell_name, "fire");
  EXPECT_EQ(e.spell_power, 250);
  EXPECT_EQ(e.spell_type_code, "att");
  EXPECT_EQ(e.spell_mp_cost, 30);
}

TEST(SpawnByKind, ARejectedPowerOfAOneSpellKindRedrawsFromHitPoints) {
  Session s;
  Enemy& e = s.s().enemy;
  e.kind = 4;  // dragon, layer 1: 150-399 / 100-199 / 125-199, fire 200-299
  e.layer = 1;
  // hp 200, mp 150 and ap 150 pass, but power 100 is below fire's 200, so all four values are
  // drawn again: 300, 120, 130 and 250.
  s.backend.force_rolls({200, 150, 150, 100, 300, 120, 130, 250});
  EXPECT_EQ(s.step(Screen::SpawnByKind), Screen::SpawnEnd);
  EXPECT_TRUE(rolls_used_up(s));
  EXPECT_EQ(e.name, "dragon");
  EXPECT_EQ(e.kind, 4);
  EXPECT_EQ(e.hp, 300);
  EXPECT_EQ(e.mp, 120);
  EXPECT_EQ(e.ap, 130);
  EXPECT_EQ(e.spell_name, "fire");
  EXPECT_EQ(e.spell_power, 250);
  EXPECT_EQ(e.spell_type_code, "att");
  EXPECT_EQ(e.spell_mp_cost, 30);
}

TEST(SpawnByKind, ARejectedPowerOfAPickingKindRepicksTheSpellOnly) {
  Session s;
  Enemy& e = s.s().enemy;
  e.kind = 0;  // ghost, layer 1
  e.layer = 1;
  // hp, mp, ap; pick 1 "attacking" 100-199 rejects 50; pick 0 "healing" takes 30.
  s.backend.force_rolls({200, 150, 80, 1, 50, 0, 30});
  EXPECT_EQ(s.step(Screen::SpawnByKind), Screen::SpawnEnd);
  EXPECT_TRUE(rolls_used_up(s));
  EXPECT_EQ(e.body, "gho");
  EXPECT_EQ(e.hp, 200);
  EXPECT_EQ(e.mp, 150);
  EXPECT_EQ(e.ap, 80);
  // spell_pick keeps the pick that was finally accepted.
  EXPECT_EQ(s.s().spell_pick, 0);
  EXPECT_EQ(e.spell_name, "healing");
  EXPECT_EQ(e.spell_power, 30);
  EXPECT_EQ(e.spell_type_code, "hea");
  EXPECT_EQ(e.spell_mp_cost, 10);
}

TEST(SpawnByKind, ARejectedHitPointDrawOfAPickingKindRestartsTheBlock) {
  Session s;
  Enemy& e = s.s().enemy;
  e.kind = 8;  // brain, layer 1: 50-99 / 100-199 / 150-249
  e.layer = 1;
  // hp 60 and mp 150 pass but ap 100 is below 150, so the block starts again from hp: 70, 120,
  // 200, then pick 1 with power 99.
  s.backend.force_rolls({60, 150, 100, 70, 120, 200, 1, 99});
  EXPECT_EQ(s.step(Screen::SpawnByKind), Screen::SpawnEnd);
  EXPECT_TRUE(rolls_used_up(s));
  EXPECT_EQ(e.hp, 70);
  EXPECT_EQ(e.mp, 120);
  EXPECT_EQ(e.ap, 200);
  EXPECT_EQ(e.spell_name, "poisoning");
  EXPECT_EQ(e.spell_power, 99);
  EXPECT_EQ(e.spell_type_code, "poi");
  EXPECT_EQ(e.spell_mp_cost, 65);
}

TEST(SpawnByKind, TheMishapsGhostIsAFullSpawn) {
  Session s;
  Enemy& e = s.s().enemy;
  e.spell_redraw = 0;  // the mishap sets it, whatever the last fight left
  e.kind = 0;
  e.layer = 4;
  e.low_hp_mark = 1;
  e.status = "con";
  e.status_power = 2;
  s.s().player.hp = 500;
  // hp 1200, mp 300, ap 700, pick 2 and power 10, which gives "confusing".
  s.backend.force_rolls({1200, 300, 700, 2, 10});
  EXPECT_EQ(s.step(Screen::SpawnByKind), Screen::SpawnEnd);
  EXPECT_EQ(s.step(Screen::SpawnEnd), Screen::BattleRound);
  EXPECT_EQ(e.name, "ghost");
  EXPECT_EQ(e.hp, 1200);
  EXPECT_EQ(e.spell_name, "confusing");
  EXPECT_EQ(e.spell_mp_cost, 85);
  // 1200 / 6 = 200.
  EXPECT_EQ(e.low_hp_mark, 200);
  EXPECT_EQ(e.score_bonus, 250);  // 500 / 0.3 > 1200, 500 / 0.5 is not
  // Spawning leaves the enemy's status and its power alone.
  EXPECT_EQ(e.status, "con");
  EXPECT_EQ(e.status_power, 2);
}

TEST(SpellRedraw, DrawsOnlyANewSpellAndSkipsTheSpawnEnd) {
  Session s;
  Enemy& e = s.s().enemy;
  e.kind = 1;  // elf, layer 4
  e.layer = 4;
  e.name = "elf";
  e.hp = 1500;
  e.mp = 30;
  e.ap = 2000;
  e.spell_redraw = 1;
  e.low_hp_mark = 250;
  e.score_bonus = 100;
  // pick 1 "confusing" 5-17: 4 rejected, pick 0 "attacking" 2500-5999.
  s.backend.force_rolls({1, 4, 0, 3000});
  EXPECT_EQ(s.step(Screen::SpellRedraw), Screen::SpawnEnd);
  EXPECT_TRUE(rolls_used_up(s));
  // With spell_redraw 1, SpawnEnd leaves the stats, the mark and the bonus as they were.
  EXPECT_EQ(s.step(Screen::SpawnEnd), Screen::BattleRound);
  EXPECT_EQ(e.spell_name, "attacking");
  EXPECT_EQ(e.spell_power, 3000);
  EXPECT_EQ(e.spell_mp_cost, 75);
  EXPECT_EQ(e.hp, 1500);
  EXPECT_EQ(e.mp, 30);
  EXPECT_EQ(e.ap, 2000);
  EXPECT_EQ(e.low_hp_mark, 250);
  EXPECT_EQ(e.score_bonus, 100);
}

// ---- many spawns on the real generator -------------------------------------------

bool in_range(float v, Range r) { return v >= r.low && v <= r.high && v == static_cast<int>(v); }

TEST(EnemySpawn, EveryDrawLandsInItsRangeForEveryKindAndLayer) {
  Session s;
  Enemy& e = s.s().enemy;
  std::map<std::pair<int, int>, int> seen;
  std::set<std::string> spells_seen;
  for (int layer = 1; layer <= 4; ++layer) {
    for (int n = 0; n < 1500; ++n) {
      s.backend.sleep(37);  // the clock moves on between fights
      e.layer = static_cast<float>(layer);
      // Marker values, so the test can see which fields a spawn rewrites.
      e.spell_name = "old";
      e.spell_power = -1;
      e.spell_type_code = "old";
      e.spell_mp_cost = -1;
      e.status = "sle";
      e.status_power = 4;
      // Layers 1 to 4 always go through SpawnByKind.
      ASSERT_EQ(s.step(Screen::EnemySpawn), Screen::SpawnByKind);
      const float kind = e.kind;
      // The kind is a whole number from 0 to 10.
      ASSERT_TRUE(kind >= 0 && kind <= 10 && kind == static_cast<int>(kind));
      ASSERT_EQ(s.step(Screen::SpawnByKind), Screen::SpawnEnd);
      ASSERT_EQ(e.kind, kind) << "a rejection drew the kind again";
      ASSERT_EQ(s.step(Screen::SpawnEnd), Screen::BattleRound);

      const int k = static_cast<int>(kind);
      const KindRow& row = kind_row(k);
      const StatRow& stats = stat_row(k, layer);
      EXPECT_EQ(e.name, row.name);
      EXPECT_EQ(e.body, row.body);
      EXPECT_TRUE(in_range(e.hp, stats.hp)) << e.name << " layer " << layer << " hp " << e.hp;
      EXPECT_TRUE(in_range(e.ap, stats.ap)) << e.name << " layer " << layer << " ap " << e.ap;
      EXPECT_EQ(e.status, "sle");
      EXPECT_EQ(e.status_power, 4);
      if (row.spell == SpellKind::None) {
        EXPECT_EQ(e.mp, 0);
        EXPECT_EQ(e.spell_name, "old");
        EXPECT_EQ(e.spell_power, -1);
        EXPECT_EQ(e.spell_type_code, "old");
        EXPECT_EQ(e.spell_mp_cost, -1);
      } else {
        EXPECT_TRUE(in_range(e.mp, stats.mp)) << e.name << " layer " << layer << " mp " << e.mp;
        // A SpellKind::Pick kind uses the spell_pick it drew, and a single-spell kind uses spell
        // row 0.
        const int pick = row.spell == SpellKind::Pick ? static_cast<int>(s.s().spell_pick) : 0;
        const SpellRow* spell = spell_row(k, pick);
        ASSERT_NE(spell, nullptr);
        EXPECT_EQ(e.spell_name, spell->name);
        EXPECT_EQ(e.spell_type_code, spell->type_code);
        // The cost is fixed for each layer, and only the power is drawn.
        EXPECT_EQ(e.spell_mp_cost, spell->cost[layer - 1]);
        EXPECT_TRUE(in_range(e.spell_power, spell->power[layer - 1])) << e.name << " " << e.spell_power;
        spells_seen.insert(std::to_string(k) + e.spell_name + std::to_string(layer));
      }
      // The low mark is hp / 6, truncated.
      EXPECT_EQ(e.low_hp_mark, static_cast<int>(e.hp / 6));
      ++seen[{k, layer}];
    }
  }
  EXPECT_EQ(seen.size(), 44u) << "every kind on every layer";
  // Fifteen spell rows, each seen on all four layers.
  EXPECT_EQ(spells_seen.size(), 15u * 4) << "every spell on every layer";
}

TEST(EnemyTable, SpotValuesFromTheTable) {
  EXPECT_EQ(stat_row(8, 1).hp.low, 50);
  EXPECT_EQ(stat_row(8, 1).hp.high, 99);
  EXPECT_EQ(stat_row(3, 4).ap.low, 5000);
  EXPECT_EQ(stat_row(3, 4).ap.high, 8999);
  EXPECT_EQ(stat_row(2, 4).mp.low, 350);
  EXPECT_EQ(stat_row(2, 4).mp.high, 399);
  EXPECT_EQ(stat_row(9, 4).hp.high, 2599);
  EXPECT_EQ(kind_row(5).body, "gho");
  EXPECT_EQ(kind_row(9).body, "gho");
  EXPECT_EQ(kind_row(0).body, "gho");
  const SpellRow* sleep4 = spell_row(5, 0);
  ASSERT_NE(sleep4, nullptr);
  EXPECT_EQ(sleep4->name, "put to sleep");
  EXPECT_EQ(sleep4->cost[3], 70);
  EXPECT_EQ(spell_row(2, 1)->power[3].high, 49);
  // Kind 3 has no spell row, which is why the orc spawn above writes no spell.
  EXPECT_EQ(spell_row(3, 0), nullptr);
}

}  // namespace
}  // namespace tq
