// The enemy spawn: satan on layer 5, otherwise a kind drawn at random and
// its statistics and spell drawn from the enemy table; then the spawn end
// with the low-hit-point mark and the score bonus.
#include <cmath>
#include <string>

#include "battle/enemy_table.h"
#include "frame/screens.h"

namespace tq {

namespace {

// The range draw: stores random_roll(high + 1) in `field` and tells whether
// it was accepted (not below `low`). A rejected value is left in the field;
// the retry that follows overwrites it.
bool range_draw(Game& g, float& field, Range r) {
  field = g.io.random_roll(static_cast<int>(r.high) + 1);
  return field >= r.low;
}

void set_spell(Enemy& e, const SpellRow& spell, int layer) {
  e.spell_type_code = std::string(spell.type_code);
  e.spell_mp_cost = spell.cost[layer - 1];
}

// The spell step of a kind that picks its spell: a rejected power starts it
// again with a new pick; hit points, mp and attack power stay as drawn.
void pick_spell(Game& g, const KindRow& kind, int kind_number, int layer) {
  Enemy& e = g.s.enemy;
  for (;;) {
    g.s.spell_pick = g.io.random_roll(kind.picks);
    const SpellRow* spell = spell_row(kind_number, static_cast<int>(g.s.spell_pick));
    e.spell_name = std::string(spell->name);
    if (!range_draw(g, e.spell_power, spell->power[layer - 1])) continue;
    set_spell(e, *spell, layer);
    return;
  }
}

bool spawnable(const Enemy& e) {
  return e.kind >= 0 && e.kind < kKinds && e.kind == std::floor(e.kind) && e.layer >= 1 &&
         e.layer <= kSpawnLayers && e.layer == std::floor(e.layer);
}

// One test of the score-bonus ladder: Player.hp / divisor > Enemy.hp.
struct BonusStep {
  double divisor;
  bool rounded;  // the quotient is rounded to a 4-byte float before comparing
  float bonus;
};

// Tests 2 to 21, in order; a later test that holds overrides an earlier one.
constexpr BonusStep kBonusLadder[] = {
    {0.25, false, 100},  {0.3, true, 250},    {0.5, false, 500},   {0.6, true, 1000},
    {0.75, false, 1500}, {0.9, true, 2100},   {1.25, false, 2500}, {1.3, true, 3000},
    {1.5, false, 3700},  {1.6, true, 4500},   {2, false, 4700},    {2.5, false, 5000},
    {3, false, 6000},    {4, false, 8500},    {6, false, 9000},    {8, false, 11000},
    {12, false, 13000},  {14, false, 15000},  {16, false, 17000},  {18, false, 19000},
};

void set_score_bonus(State& s) {
  const double player_hp = s.player.hp;
  const double enemy_hp = s.enemy.hp;
  if (s.enemy.hp >= s.player.hp) s.enemy.score_bonus = 25;
  for (const BonusStep& step : kBonusLadder) {
    double quotient = player_hp / step.divisor;
    if (step.rounded) quotient = static_cast<float>(quotient);
    if (quotient > enemy_hp) s.enemy.score_bonus = step.bonus;
  }
}

}  // namespace

Screen enemy_spawn(Game& g) {
  Enemy& e = g.s.enemy;
  e.spell_redraw = 0;
  if (e.layer == 5) {
    // Satan; the kind keeps whatever it held.
    e.body = std::string(kSatan.body);
    e.name = std::string(kSatan.name);
    e.hp = kSatan.hp;
    e.mp = kSatan.mp;
    e.ap = kSatan.ap;
    e.spell_name = std::string(kSatan.spell_name);
    e.spell_power = kSatan.spell_power;
    e.spell_type_code = std::string(kSatan.spell_type_code);
    e.spell_mp_cost = kSatan.spell_mp_cost;
    return Screen::SpawnEnd;
  }
  e.kind = g.io.random_roll(kKinds);
  return Screen::SpawnByKind;
}

Screen spawn_by_kind(Game& g) {
  Enemy& e = g.s.enemy;
  if (!spawnable(e)) return Screen::SpawnEnd;
  const int kind_number = static_cast<int>(e.kind);
  const int layer = static_cast<int>(e.layer);
  const KindRow& kind = kind_row(kind_number);
  const StatRow& stats = stat_row(kind_number, layer);
  // Every rejection here starts the whole block again for the same kind.
  for (;;) {
    e.name = std::string(kind.name);
    e.body = std::string(kind.body);
    if (!range_draw(g, e.hp, stats.hp)) continue;
    if (kind.spell == SpellKind::None) {
      if (!range_draw(g, e.ap, stats.ap)) continue;
      e.mp = 0;  // no spell field is written
      return Screen::SpawnEnd;
    }
    if (!range_draw(g, e.mp, stats.mp)) continue;
    if (!range_draw(g, e.ap, stats.ap)) continue;
    if (kind.spell == SpellKind::Pick) {
      pick_spell(g, kind, kind_number, layer);
      return Screen::SpawnEnd;
    }
    const SpellRow& spell = *spell_row(kind_number, 0);
    e.spell_name = std::string(spell.name);
    if (!range_draw(g, e.spell_power, spell.power[layer - 1])) continue;
    set_spell(e, spell, layer);
    return Screen::SpawnEnd;
  }
}

Screen spell_redraw(Game& g) {
  Enemy& e = g.s.enemy;
  if (spawnable(e)) {
    const KindRow& kind = kind_row(static_cast<int>(e.kind));
    if (kind.spell == SpellKind::Pick) pick_spell(g, kind, static_cast<int>(e.kind), static_cast<int>(e.layer));
  }
  return Screen::SpawnEnd;
}

Screen spawn_end(Game& g) {
  Enemy& e = g.s.enemy;
  if (e.spell_redraw == 1) return Screen::BattleRound;
  e.low_hp_mark = std::floor(e.hp / 6);
  set_score_bonus(g.s);
  return Screen::BattleRound;
}

}  // namespace tq
