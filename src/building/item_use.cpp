/*
 * Looks up the held item's kind code in one table of potions and remedies, applies that row's
 * effect to the player and prints its message. Both public functions use the same lookup, so any
 * code that is_potion_or_remedy accepts is one that use_potion_or_remedy acts on.
 */
#include "building/item_use.h"

namespace tq {

namespace {

enum class Effect { AddHp, FullHp, AddMp, FullMp, Cure };

struct PotionOrRemedy {
  std::string_view kind_code;
  Effect effect;
  std::string_view cures;  // the status a remedy takes away
  std::string_view message;
};

// In the order the kind codes are tested.
constexpr PotionOrRemedy kPotionsAndRemedies[] = {
    {"hp", Effect::AddHp, "", "health restored!"},
    {"fhp", Effect::FullHp, "", "health fully restored!"},
    {"mp", Effect::AddMp, "", "magic power restored!"},
    {"fmp", Effect::FullMp, "", "magic power fully restored!"},
    {"dot", Effect::Cure, "poi", "you have been cured!"},
    {"wke", Effect::Cure, "sle", "you wake up!"},
    {"ncon", Effect::Cure, "con", "you are relieved!"},
};

const PotionOrRemedy* find(std::string_view kind_code) {
  for (const auto& row : kPotionsAndRemedies)
    if (row.kind_code == kind_code) return &row;
  return nullptr;
}

// Raises `value` by `amount`, never past `max`.
void restore(float& value, float max, float amount) {
  // Example: hp 800, max 1000, amount 500 gives 1000 instead of 1300; a value already above max is
  // also set to max.
  if (amount + value > max)
    value = max;
  else
    value = value + amount;
}

}  // namespace

bool is_potion_or_remedy(std::string_view kind_code) { return find(kind_code) != nullptr; }

void use_potion_or_remedy(Game& g) {
  const PotionOrRemedy* row = find(g.s.held_item.kind_code);
  if (!row) return;
  Player& p = g.s.player;
  const float power = g.s.held_item.power;
  switch (row->effect) {
    case Effect::AddHp: restore(p.hp, p.max_hp, power); break;
    case Effect::FullHp: p.hp = p.max_hp; break;
    case Effect::AddMp: restore(p.mp, p.max_mp, power); break;
    case Effect::FullMp: p.mp = p.max_mp; break;
    case Effect::Cure:
      // A remedy acts only when the player's status is exactly the one its row cures: an antidote
      // on a sleeping player prints "no effect!" instead of its own message, and the status stays.
      if (p.status != row->cures) {
        g.io.print({"no effect!"});
        return;
      }
      p.status.clear();
      break;
  }
  g.io.print({row->message});
}

}  // namespace tq
