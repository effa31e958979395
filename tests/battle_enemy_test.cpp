/*
 * Drives the enemy's turn (Screen::EnemyStep) on fixed dice and checks what it prints, how long it
 * pauses and how it changes both records. Each test builds a Session, lays out the standard fight
 * with set_up_fight (player hp 400 and dp 10; orc hp 300, mp 0 and ap 50), changes a few fields,
 * forces rolls through the backend and steps one screen at a time. Within one step, the enemy's
 * status comes first, then the cast roll, then the plain attack. give_spell arms the enemy with a
 * 40-mp spell so the cast tests share one setup.
 */
#include <gtest/gtest.h>

#include <string>

#include "battle_fixture.h"

namespace tq {
namespace {

using test::rolls_used_up;
using test::Session;
using test::set_up_fight;

// A caster on layer 1 with 200 mp and a spell of cost 40.
void give_spell(Session& s, const char* type, float power, float kind = 4) {
  // Writes straight into the live enemy record; the default kind 4 returns to BattleRound after a
  // cast rather than going to SpellRedraw.
  Enemy& e = s.s().enemy;
  e.kind = kind;
  e.mp = 200;
  e.spell_name = "magic";
  e.spell_type_code = type;
  e.spell_power = power;
  // With mp 200 and cost 40, one cast leaves 160, which EverySpellEffect checks.
  e.spell_mp_cost = 40;
}

// ---- the enemy's status step -------------------------------------------------------

TEST(EnemyStep, PoisonHurtsEveryStepWithoutCountingDown) {
  Session s;
  set_up_fight(s);
  s.s().enemy.status = "poi";
  s.s().enemy.status_power = 30;
  // Poison takes status_power from hp on each step, 300 - 30 = 270, and the enemy still attacks
  // after it.
  EXPECT_EQ(s.step(Screen::EnemyStep), Screen::BattleRound);
  EXPECT_EQ(s.row(1), "enemy is hurt by poison!");
  EXPECT_EQ(s.row(2), "enemy attacks");
  EXPECT_EQ(s.s().enemy.hp, 270);
  // Unlike confusion and sleep, poison's power is not counted down.
  EXPECT_EQ(s.s().enemy.status_power, 30);
}

TEST(EnemyStep, AnEnemyAttackedToZeroStillTakesItsPoisonFirst) {
  Session s;
  set_up_fight(s);
  // Even at hp 0 the poison is applied first, 0 - 5 = -5, and only then does the step go to
  // Victory.
  s.s().enemy.hp = 0;
  s.s().enemy.status = "poi";
  s.s().enemy.status_power = 5;
  EXPECT_EQ(s.step(Screen::EnemyStep), Screen::Victory);
  EXPECT_EQ(s.row(1), "enemy is hurt by poison!");
  EXPECT_EQ(s.s().enemy.hp, -5);
}

TEST(EnemyStep, ConfusionHurtsOnATwoAndEndsAtExactlyZero) {
  Session s;
  set_up_fight(s);
  Enemy& e = s.s().enemy;
  e.status = "con";
  e.status_power = 2;
  // A first roll of 1 does no harm but still counts 2 down to 1.
  s.backend.force_rolls({1, 4});  // no harm; then no cast (mp 0 never rolls)
  EXPECT_EQ(s.step(Screen::EnemyStep), Screen::BattleRound);
  EXPECT_EQ(e.status_power, 1);
  EXPECT_EQ(e.hp, 300);
  // The 4 is still queued, so the enemy took no cast roll.
  EXPECT_EQ(s.backend.forced_roll(6), 4);

  s.io.clear_screen();
  e.hp = 50;
  // A roll of 2 hurts the enemy by its own ap 50, so hp 50 drops to exactly 0, and the count 1
  // reaches 0, which clears the status.
  s.backend.force_rolls({2});
  EXPECT_EQ(s.step(Screen::EnemyStep), Screen::Victory);  // hurt itself to 0: no turn
  EXPECT_EQ(s.row(1), "enemy hurt itself in confusion!");
  // The empty second row shows that a defeated enemy gets no attack.
  EXPECT_EQ(s.row(2), "");
  EXPECT_EQ(e.hp, 0);
  EXPECT_EQ(e.status, "");
  EXPECT_EQ(e.status_power, 0);
}

TEST(EnemyStep, ASleepingEnemyWakesWhenItsCountReachesZero) {
  Session s;
  set_up_fight(s);
  Enemy& e = s.s().enemy;
  e.status = "sle";
  e.status_power = 1;
  // Power 1 counts down to 0 on this step: the enemy does not attack, clears its status and pauses
  // 3 seconds.
  EXPECT_EQ(s.step(Screen::EnemyStep), Screen::BattleRound);
  EXPECT_EQ(s.row(1), "enemy is asleep, he can't fight");
  EXPECT_EQ(s.row(2), "");
  EXPECT_EQ(e.status, "");
  EXPECT_EQ(s.backend.now_ms(), 3000);
  EXPECT_EQ(s.s().player.hp, 400);
  // Now awake, the orc hits for its ap 50 less the player's dp 10, so 400 - 40 = 360.
  EXPECT_EQ(s.step(Screen::EnemyStep), Screen::BattleRound);
  EXPECT_EQ(s.row(2), "enemy attacks");
  EXPECT_EQ(s.s().player.hp, 360);
}

// ---- the enemy's spells ------------------------------------------------------------

struct SpellCase {
  const char* type;
  float power;
  float player_hp_after;
  float enemy_hp_after;
  const char* message;
};

TEST(EnemyStep, EverySpellEffect) {
  // The player starts at 400 hp and the enemy at 300. "hea" adds the power to the enemy (450),
  // "att" takes it from the player (250), and "abs" does both. The second "abs" row shows that it
  // moves only what the player has: 400 is taken, so the player ends at 0 and the enemy at 300 +
  // 400 = 700.
  const SpellCase cases[] = {
      {"hea", 150, 400, 450, "enemy is healed"},
      {"att", 150, 250, 300, "player attacked"},
      {"poi", 30, 400, 300, "you have been poisoned!"},
      {"sle", 3, 400, 300, "you have been put to sleep!"},
      {"con", 4, 400, 300, "you have been confused!"},
      {"abs", 150, 250, 450, "your health has been absorbed!"},
      {"abs", 900, 0, 700, "your health has been absorbed!"},
  };
  for (const SpellCase& c : cases) {
    Session s;
    set_up_fight(s);
    // The player starts confused so the test can see which spells replace the status and which
    // leave it.
    s.s().player.status = "con";
    s.s().player.status_power = 8;
    s.s().player.dp = 1000;  // the player's defence plays no part in spells
    give_spell(s, c.type, c.power);
    // A single 5 passes the cast test, and rolls_used_up then shows that the cast drew nothing
    // more.
    s.backend.force_rolls({5});
    EXPECT_EQ(s.step(Screen::EnemyStep), Screen::BattleRound) << c.type;
    EXPECT_TRUE(rolls_used_up(s));
    EXPECT_EQ(s.row(1), "enemy casts magic spell");
    EXPECT_EQ(s.row(2), c.message);
    EXPECT_EQ(s.backend.now_ms(), 5000);
    EXPECT_EQ(s.s().enemy.mp, 160);
    // Every cast sets spell_redraw to 1. Whether SpellRedraw follows depends on kind and layer, as
    // PickingKindsOnLayersOneToFourRedrawTheirSpell shows.
    EXPECT_EQ(s.s().enemy.spell_redraw, 1);
    EXPECT_EQ(s.s().player.hp, c.player_hp_after) << c.type;
    EXPECT_EQ(s.s().enemy.hp, c.enemy_hp_after) << c.type;
    const std::string type = c.type;
    // Status spells put their own type and power on the player in place of the confusion, and all
    // other spells leave it as it was.
    if (type == "poi" || type == "sle" || type == "con") {
      EXPECT_EQ(s.s().player.status, type);
      EXPECT_EQ(s.s().player.status_power, c.power);
    } else {
      EXPECT_EQ(s.s().player.status, "con");
      EXPECT_EQ(s.s().player.status_power, 8);
    }
  }
}

TEST(EnemyStep, CastTestNeedsTheMagicAndARollOfFive) {
  Session s;
  set_up_fight(s);
  give_spell(s, "att", 100);
  s.s().enemy.mp = 40;  // equal to the cost: may cast
  // A 4 falls short of 5, so the enemy attacks normally and keeps its mp.
  s.backend.force_rolls({4});
  EXPECT_EQ(s.step(Screen::EnemyStep), Screen::BattleRound);
  EXPECT_EQ(s.row(1), "enemy attacks");
  s.backend.force_rolls({5});
  // A 5 casts and spends the whole 40.
  EXPECT_EQ(s.step(Screen::EnemyStep), Screen::BattleRound);
  EXPECT_EQ(s.row(2), "enemy casts magic spell");
  EXPECT_EQ(s.s().enemy.mp, 0);
  s.backend.force_rolls({5});
  EXPECT_EQ(s.step(Screen::EnemyStep), Screen::BattleRound);  // mp 0: no roll
  // The 5 forced before the step is still queued.
  EXPECT_EQ(s.backend.forced_roll(6), 5);

  // One below the cost: again no roll is taken and nothing is spent.
  s.s().enemy.mp = 39;
  s.backend.force_rolls({5});
  EXPECT_EQ(s.step(Screen::EnemyStep), Screen::BattleRound);
  EXPECT_EQ(s.backend.forced_roll(6), 5);
  EXPECT_EQ(s.s().enemy.mp, 39);
}

TEST(EnemyStep, PickingKindsOnLayersOneToFourRedrawTheirSpell) {
  // Kind, layer and the screen expected after a cast.
  struct RedrawCase {
    float kind;
    float layer;
    Screen next;
  };
  // Kinds 0, 1, 2 and 8 on layers 1 to 4 go to SpellRedraw after casting. Kinds 4 and 10, and any
  // kind on layer 5, go back to BattleRound.
  const RedrawCase cases[] = {
      {0, 1, Screen::SpellRedraw}, {1, 2, Screen::SpellRedraw}, {2, 3, Screen::SpellRedraw},
      {8, 4, Screen::SpellRedraw}, {4, 1, Screen::BattleRound}, {10, 4, Screen::BattleRound},
      {0, 5, Screen::BattleRound},  // satan, whatever kind the last fight left
  };
  for (const RedrawCase& c : cases) {
    Session s;
    set_up_fight(s);
    give_spell(s, "att", 10, c.kind);
    s.s().enemy.layer = c.layer;
    s.backend.force_rolls({5});
    EXPECT_EQ(s.step(Screen::EnemyStep), c.next) << c.kind << " " << c.layer;
    // The flag is set after every cast, even where no redraw follows.
    EXPECT_EQ(s.s().enemy.spell_redraw, 1);
  }
}

TEST(EnemyStep, AGhostMayRedrawASpellItCannotPay) {
  Session s;
  set_up_fight(s);
  Enemy& e = s.s().enemy;
  e.kind = 0;
  e.layer = 4;
  e.mp = 150;
  e.spell_name = "attacking";
  e.spell_type_code = "att";
  e.spell_power = 900;
  e.spell_mp_cost = 75;
  // Extra hp so that the 900-power attack does not end the fight.
  s.s().player.hp = 5000;
  s.s().player.max_hp = 5000;
  s.backend.force_rolls({5, 2, 10});  // cast; re-draw "confusing" 10 (cost 85)
  EXPECT_EQ(s.step(Screen::EnemyStep), Screen::SpellRedraw);
  // SpellRedraw hands on to SpawnEnd, and SpawnEnd hands on to BattleRound.
  EXPECT_EQ(s.step(Screen::SpellRedraw), Screen::SpawnEnd);
  EXPECT_EQ(s.step(Screen::SpawnEnd), Screen::BattleRound);
  // 150 - 75 = 75, which is below the new spell's cost of 85, so the next cast roll is never
  // taken.
  EXPECT_EQ(e.mp, 75);
  EXPECT_EQ(e.spell_name, "confusing");
  EXPECT_EQ(e.spell_mp_cost, 85);
  s.backend.force_rolls({5});
  EXPECT_EQ(s.step(Screen::EnemyStep), Screen::BattleRound);
  EXPECT_EQ(s.backend.forced_roll(6), 5) << "it cannot pay, so it never rolls";
}

// ---- the enemy's attack and armor -----------------------------------------------------

TEST(EnemyStep, TheAttackIsLessenedByDefenceButNeverBelowZero) {
  Session s;
  set_up_fight(s);
  s.s().player.dp = 70;  // above the orc's 50
  s.s().player.armor = "LEATHER";
  s.s().player.armor_wear = 10;
  // The damage is ap 50 minus dp 70, clamped at 0, so hp stays 400 while the step still pauses 5
  // seconds.
  EXPECT_EQ(s.step(Screen::EnemyStep), Screen::BattleRound);
  EXPECT_EQ(s.s().player.hp, 400);
  EXPECT_EQ(s.s().battle.enemy_hit_damage, 0);
  EXPECT_EQ(s.s().player.armor_wear, 11);  // a harmless blow still wears the armor
  EXPECT_EQ(s.backend.now_ms(), 5000);
}

TEST(EnemyStep, TheFourteenHundredthBlowTossesTheArmorBeforeTheDamage) {
  Session s;
  set_up_fight(s);
  Player& p = s.s().player;
  p.armor = "STEEL ARMOR";
  p.armor_hp_bonus = 200;
  p.max_hp = 700;
  p.hp = 650;
  // This blow brings wear to 1399, and the next blow reaches 1400.
  p.armor_wear = 1398;
  EXPECT_EQ(s.step(Screen::EnemyStep), Screen::BattleRound);
  EXPECT_EQ(p.armor_wear, 1399);
  // 650 - 40, the orc's ap 50 less dp 10.
  EXPECT_EQ(p.hp, 610);
  EXPECT_EQ(s.step(Screen::EnemyStep), Screen::BattleRound);
  EXPECT_EQ(s.row(2), "enemy attacks");
  EXPECT_EQ(s.row(3), "Your armor has worn out! armor was tossed!");
  // Tossing removes the armor's 200 hp bonus from max_hp (700 to 500) and clears every armor
  // field.
  EXPECT_EQ(p.max_hp, 500);
  EXPECT_EQ(p.hp, 500 - 40);  // cut to the new maximum, then hit
  EXPECT_EQ(p.armor, "");
  EXPECT_EQ(p.armor_hp_bonus, 0);
  EXPECT_EQ(p.armor_wear, 0);

  // A blow with no armor leaves wear at 0.
  s.step(Screen::EnemyStep);
  EXPECT_EQ(p.armor_wear, 0);  // no armor, no wear
}

}  // namespace
}  // namespace tq
