// The enemy's half of the round: its poison and confusion, the test for its
// defeat, then sleep, a cast of its spell, or an attack that wears armor.
#include <string_view>

#include "frame/screens.h"

namespace tq {

namespace {

// The 1400th blow taken in armor wears it out.
constexpr float kArmorBlows = 1400;

enum class Effect { Heal, Attack, Absorb, Status };

struct EnemySpell {
  std::string_view type_code;
  Effect effect;
  std::string_view message;
};

// Searched by the enemy's spell_type_code; a code not listed, such as "rev", still spends the mp
// and prints the cast line but has no effect and no message.
constexpr EnemySpell kEnemySpells[] = {
    {"hea", Effect::Heal, "enemy is healed"},
    {"att", Effect::Attack, "player attacked"},
    {"poi", Effect::Status, "you have been poisoned!"},
    {"sle", Effect::Status, "you have been put to sleep!"},
    {"con", Effect::Status, "you have been confused!"},
    {"abs", Effect::Absorb, "your health has been absorbed!"},
};

// Ghost, elf, psyro and brain draw a new spell after every cast.
bool redraws_spell(const Enemy& e) {
  // Kinds 0, 1, 2 and 8 pick their spell; layer 5 is left out, so satan's fixed spell is never
  // drawn again.
  const bool picking = e.kind == 0 || e.kind == 1 || e.kind == 2 || e.kind == 8;
  return picking && e.layer >= 1 && e.layer <= 4;
}

void apply_spell(Game& g) {
  State& s = g.s;
  Player& p = s.player;
  Enemy& e = s.enemy;
  for (const EnemySpell& spell : kEnemySpells) {
    if (spell.type_code != e.spell_type_code) continue;
    switch (spell.effect) {
      case Effect::Heal: e.hp = e.hp + e.spell_power; break;  // no upper limit
      case Effect::Attack: p.hp = p.hp - e.spell_power; break;
      case Effect::Status:
        // The new status replaces any current one and its power, e.g. sleep of power 3 cast over
        // poison ends the poison.
        p.status = e.spell_type_code;
        p.status_power = e.spell_power;
        break;
      case Effect::Absorb:
        // At most the player's current hp is drained: power 50 against hp 20 drains 20, leaving hp
        // 0 and giving the enemy 20.
        s.battle.drained = e.spell_power > p.hp ? p.hp : e.spell_power;
        p.hp = p.hp - s.battle.drained;
        e.hp = e.hp + s.battle.drained;
        break;
    }
    g.io.print({spell.message});
    return;
  }
}

Screen enemy_cast(Game& g) {
  Enemy& e = g.s.enemy;
  e.mp = e.mp - e.spell_mp_cost;
  g.io.print({"enemy casts ", e.spell_name, " spell"});
  apply_spell(g);
  g.io.pause(5);
  // With spell_redraw at 1, spawn_end goes straight back to the round, keeping low_hp_mark and
  // score_bonus from the spawn.
  e.spell_redraw = 1;
  return redraws_spell(e) ? Screen::SpellRedraw : Screen::BattleRound;
}

Screen enemy_attack(Game& g) {
  State& s = g.s;
  Player& p = s.player;
  g.io.print({"enemy attacks"});
  // Armor counts one blow per enemy attack, even one that does no damage; on the 1400th its hp
  // bonus leaves max_hp and hp is cut to the new maximum.
  if (p.armor != "") {
    p.armor_wear = p.armor_wear + 1;
    if (p.armor_wear == kArmorBlows) {
      p.max_hp = p.max_hp - p.armor_hp_bonus;
      if (p.hp > p.max_hp) p.hp = p.max_hp;
      p.armor = "";
      p.armor_hp_bonus = 0;
      p.armor_wear = 0;
      g.io.print({"Your armor has worn out! armor was tossed!"});
    }
  }
  // Damage is ap less dp, floored at 0: ap 30 against dp 45 deals nothing.
  s.battle.enemy_hit_damage = s.enemy.ap - p.dp;
  if (s.battle.enemy_hit_damage < 0) s.battle.enemy_hit_damage = 0;
  p.hp = p.hp - s.battle.enemy_hit_damage;
  g.io.pause(5);
  return Screen::BattleRound;
}

}  // namespace

// Poison and confusion act before the defeat test, so a status kill reaches Victory before the
// enemy can sleep, cast or attack.
Screen enemy_step(Game& g) {
  State& s = g.s;
  Enemy& e = s.enemy;
  if (e.status == "poi") {
    e.hp = e.hp - e.status_power;  // never counted down
    g.io.print({"enemy is hurt by poison!"});
  }
  if (e.status == "con") {
    s.battle.confusion_roll = g.io.random_roll(3);
    if (s.battle.confusion_roll == 2) {
      e.hp = e.hp - e.ap;
      g.io.print({"enemy hurt itself in confusion!"});
    }
    e.status_power = e.status_power - 1;
    if (e.status_power == 0) e.status = "";
  }
  if (e.hp <= 0) return Screen::Victory;

  // A sleeping enemy loses its action; sleep is counted down only after the defeat test.
  if (e.status == "sle") {
    g.io.print({"enemy is asleep, he can't fight"});
    e.status_power = e.status_power - 1;
    if (e.status_power == 0) e.status = "";
    g.io.pause(3);
    return Screen::BattleRound;
  }
  // Short of mp for its spell the enemy always attacks; otherwise only a roll of 5 casts, and any
  // other roll attacks.
  if (e.mp <= 0 || e.mp < e.spell_mp_cost) return enemy_attack(g);
  s.battle.enemy_cast_roll = g.io.random_roll(6);
  if (s.battle.enemy_cast_roll == 5) return enemy_cast(g);
  return enemy_attack(g);
}

}  // namespace tq
