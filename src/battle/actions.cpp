// The player's actions in battle: escape, attack and the three spell keys.
#include <string>
#include <string_view>

#include "frame/screens.h"

namespace tq {

namespace {

constexpr std::string_view kTooTired = "you can't do this your too tired!";

// One level band of the escape odds: the escape succeeds one time in N.
struct EscapeBand {
  float from;           // level >= from
  float to;             // level < to, or <= to for the last band
  bool to_included;
  float odds[5];        // layers 1 to 5
};

constexpr EscapeBand kEscapeOdds[] = {
    {0, 4, false, {1, 3, 6, 9, 12}},
    {4, 8, false, {1, 2, 4, 6, 9}},
    {8, 12, false, {1, 2, 3, 5, 7}},
    {12, 17, true, {1, 1, 2, 4, 6}},
};

bool in_band(const EscapeBand& band, float level) {
  return level >= band.from && (band.to_included ? level <= band.to : level < band.to);
}

// Sets the escape odds; a level or layer outside the table leaves them as
// they were.
void set_escape_odds(State& s) {
  for (const EscapeBand& band : kEscapeOdds) {
    if (!in_band(band, s.player.level)) continue;
    for (int layer = 1; layer <= 5; ++layer)
      if (s.enemy.layer == layer) s.battle.escape_odds = band.odds[layer - 1];
  }
}

enum class Effect { Attack, Heal, Status, Absorb };

// The spell types a player casts in battle ("rev" only revives).
struct PlayerSpell {
  std::string_view type_code;
  Effect effect;
  std::string_view message;
};

constexpr PlayerSpell kPlayerSpells[] = {
    {"att", Effect::Attack, "enemy attacked!"},
    {"hea", Effect::Heal, "player healed!"},
    {"poi", Effect::Status, "enemy poisoned!"},
    {"abs", Effect::Absorb, "enemy health absorbed!"},
    {"con", Effect::Status, "enemy confused!"},
    {"sle", Effect::Status, "enemy falls asleep!"},
};

const PlayerSpell* find_spell(std::string_view type_code) {
  for (const PlayerSpell& spell : kPlayerSpells)
    if (spell.type_code == type_code) return &spell;
  return nullptr;
}

// The effect of a paid cast, with its message and pause.
void apply_spell(Game& g, const SpellSlot& slot, const PlayerSpell& spell) {
  State& s = g.s;
  Player& p = s.player;
  Enemy& e = s.enemy;
  switch (spell.effect) {
    case Effect::Attack: e.hp = e.hp - slot.power; break;
    case Effect::Heal: p.hp = slot.power + p.hp > p.max_hp ? p.max_hp : p.hp + slot.power; break;
    case Effect::Absorb:
      s.battle.absorbed = slot.power > e.hp ? e.hp : slot.power;
      e.hp = e.hp - s.battle.absorbed;
      p.hp = s.battle.absorbed + p.hp > p.max_hp ? p.max_hp : p.hp + s.battle.absorbed;
      break;
    case Effect::Status:
      if (spell.type_code == "sle" && e.name == "satan") {
        g.io.print({"satan does not sleep!"});  // the magic stays spent; no pause
        return;
      }
      // A new status replaces the enemy's current one and its power.
      e.status = std::string(spell.type_code);
      e.status_power = slot.power;
      break;
  }
  g.io.print({spell.message});
  g.io.pause(3);
}

}  // namespace

Screen escape(Game& g) {
  State& s = g.s;
  set_escape_odds(s);
  s.battle.escape_roll = g.io.random_roll(static_cast<int>(s.battle.escape_odds));
  if (s.battle.escape_roll == 0) {
    g.io.print({"got away safely!"});
    g.io.pause(5);
    return Screen::Main;
  }
  g.io.print({"can't escape!!"});
  g.io.pause(3);
  return Screen::EnemyStep;
}

Screen attack(Game& g) {
  State& s = g.s;
  if (s.player.status == "sle") {
    g.io.print({kTooTired});
    return Screen::EnemyStep;
  }
  if (s.enemy.body == "gho") {
    g.io.print({"this kind of enemy can't be attacked!"});
    return Screen::EnemyStep;
  }
  if (s.enemy.body == "bod") {
    s.enemy.hp = s.enemy.hp - s.player.ap;  // the enemy has no defence
    g.io.print({"enemy attacked!"});
    g.io.pause(3);
  }
  return Screen::EnemyStep;
}

Screen cast(Game& g) {
  State& s = g.s;
  Player& p = s.player;
  int index = -1;
  if (s.key == "3") index = 0;
  if (s.key == "4") index = 1;
  if (s.key == "5") index = 2;
  if (index < 0) return Screen::BattleKeys;
  const SpellSlot& slot = s.spell_slots[index];

  if (p.status == "sle") {
    g.io.print({kTooTired});
    return Screen::EnemyStep;
  }
  if (slot.type_code == "rev") {
    g.io.print({"you don't use a revive spell like this"});
    g.io.pause(3);
    return Screen::BattleRound;
  }
  if (p.mp < slot.mp_cost) {
    g.io.print({"you don't have enough magic power to use that spell"});
    g.io.pause(3);
    return Screen::BattleRound;
  }
  g.io.print({"player casts ", slot.name});
  const PlayerSpell* spell = find_spell(slot.type_code);
  if (spell == nullptr) return Screen::BattleKeys;  // nothing is spent; no redraw
  p.mp = p.mp - slot.mp_cost;
  apply_spell(g, slot, *spell);
  return Screen::EnemyStep;
}

}  // namespace tq
