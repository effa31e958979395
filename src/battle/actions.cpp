// The player's actions in battle: escape, attack and the three spell keys.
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

// Sets a status on the enemy and says so.
void put_status(Game& g, const SpellSlot& slot, std::string_view status, std::string_view message) {
  g.s.enemy.status = std::string(status);
  g.s.enemy.status_power = slot.power;
  g.io.print({message});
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
  Enemy& e = s.enemy;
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

  const std::string& type = slot.type_code;
  if (type != "att" && type != "hea" && type != "poi" && type != "abs" && type != "con" && type != "sle")
    return Screen::BattleKeys;  // nothing is spent; no redraw
  p.mp = p.mp - slot.mp_cost;
  if (type == "att") {
    e.hp = e.hp - slot.power;
    g.io.print({"enemy attacked!"});
    g.io.pause(3);
  } else if (type == "hea") {
    p.hp = slot.power + p.hp > p.max_hp ? p.max_hp : p.hp + slot.power;
    g.io.print({"player healed!"});
    g.io.pause(3);
  } else if (type == "poi") {
    put_status(g, slot, "poi", "enemy poisoned!");
  } else if (type == "abs") {
    s.battle.absorbed = slot.power > e.hp ? e.hp : slot.power;
    e.hp = e.hp - s.battle.absorbed;
    p.hp = s.battle.absorbed + p.hp > p.max_hp ? p.max_hp : p.hp + s.battle.absorbed;
    g.io.print({"enemy health absorbed!"});
    g.io.pause(3);
  } else if (type == "con") {
    put_status(g, slot, "con", "enemy confused!");
  } else if (e.name == "satan") {  // "sle"
    g.io.print({"satan does not sleep!"});
  } else {
    put_status(g, slot, "sle", "enemy falls asleep!");
  }
  return Screen::EnemyStep;
}

}  // namespace tq
