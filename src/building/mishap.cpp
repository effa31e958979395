// After every purchase: the incense mishap, then armor put on at once or
// the item handed to put where in portal.
#include <string_view>

#include "frame/screens.h"

namespace tq {

namespace {

enum class Mishap { BlowUpStore, Wound, Ghost, Lost };

// hp_lost and ghost_layer default to 0, so each row sets only the field its mishap reads.
struct MishapRow {
  std::string_view item_name;
  std::string_view message;
  Mishap mishap;
  float hp_lost = 0;      // for a wound
  float ghost_layer = 0;  // for a ghost
};

constexpr std::string_view kBlewUp = "you just tripped out! You blew up store!";
constexpr std::string_view kCut = "you just tripped out! You cut yoreself!";
constexpr std::string_view kBroke = "you just tripped out! You broke it!";

// In the order the item names are tested. Armor has no row.
constexpr MishapRow kMishaps[] = {
    {"BOMB", kBlewUp, Mishap::BlowUpStore},
    {"SUPER BOMB", kBlewUp, Mishap::BlowUpStore},
    {"MEGA BOMB", kBlewUp, Mishap::BlowUpStore},
    {"STONE SPEAR", "you just tripped out! You poked yourself!", Mishap::Wound, 25},
    {"METAL SPEAR", "you just tripped out! You poked yoreself!", Mishap::Wound, 50},
    {"KASH SPEAR", "you just tripped out! You poked yoreself!", Mishap::Wound, 100},
    {"SWORD", kCut, Mishap::Wound, 100},
    {"SUPER SWORD", kCut, Mishap::Wound, 175},
    {"ULTRA SWORD", kCut, Mishap::Wound, 225},
    {"HYPER SWORD", kCut, Mishap::Wound, 275},
    {"MANGA SWORD", kCut, Mishap::Wound, 375},
    {"WAND", "you just tripped out! You released a ghost!", Mishap::Ghost, 0, 2},
    {"SOUL WATER", "you just tripped out! You released a powerful ghost!", Mishap::Ghost, 0, 4},
    {"ANTIDOTE", kBroke, Mishap::Lost},
    {"ELIXIR", kBroke, Mishap::Lost},
    {"POTION", kBroke, Mishap::Lost},
    {"SUPER POTION", kBroke, Mishap::Lost},
    {"HYPER POTION", kBroke, Mishap::Lost},
    {"FULL POTION", kBroke, Mishap::Lost},
    {"MAGIC POTION", kBroke, Mishap::Lost},
    {"MANGA POTION", kBroke, Mishap::Lost},
    {"WITCH POTION", kBroke, Mishap::Lost},
    {"ANTI PSYCHOTIC", "you just tripped out! You lost or stepped on it!", Mishap::Lost},
};

// Names are matched exactly; an armor name, or any name without a row, gives nullptr, so that item
// never trips out.
const MishapRow* find_mishap(std::string_view item_name) {
  for (const MishapRow& row : kMishaps)
    if (row.item_name == item_name) return &row;
  return nullptr;
}

// The item is lost: message, effect, then the pause (none before a ghost).
Screen trip_out(Game& g, const MishapRow& row) {
  State& s = g.s;
  g.io.print({row.message});
  switch (row.mishap) {
    case Mishap::BlowUpStore: s.player.store_demolished = 1; break;
    // Example: 400 hp with a MANGA SWORD mishap leaves 25.
    case Mishap::Wound: s.player.hp = s.player.hp - row.hp_lost; break;
    // A ghost sets up enemy kind 0 on layer 2 for the wand or 4 for soul water, and goes straight
    // to spawning without the pause.
    case Mishap::Ghost:
      s.enemy.kind = 0;
      s.enemy.layer = row.ghost_layer;
      s.enemy.spell_redraw = 0;
      return Screen::SpawnByKind;
    case Mishap::Lost: break;
  }
  g.io.pause(5);
  return Screen::Main;
}

// The old armor's bonus is taken off max_hp before the new one is added, so bonuses never stack.
// Example: max_hp 1000 with a bonus of 200 and hp 900, then SUPER ARMOR (600): max_hp goes to 800
// and then 1400, and because 900 + 600 passes 1400, hp becomes 1400.
Screen put_on_armor(Game& g) {
  Player& p = g.s.player;
  HeldItem& held = g.s.held_item;
  p.armor_wear = 0;
  p.max_hp = p.max_hp - p.armor_hp_bonus;
  p.armor = held.item_name;
  p.armor_hp_bonus = held.power;
  p.max_hp = p.max_hp + p.armor_hp_bonus;
  if (p.armor_hp_bonus + p.hp > p.max_hp)
    p.hp = p.max_hp;
  else
    p.hp = p.hp + p.armor_hp_bonus;
  g.io.print({"you put on ", held.item_name});
  // The held item is emptied here because armor goes back to the shop, not through put where in
  // portal.
  held.item_name.clear();
  held.kind_code.clear();
  held.power = 0;
  g.io.pause(3);
  return Screen::Shop;
}

}  // namespace

// A mishap is possible only with incense burning and a confused player, and then only on a roll of
// 1 from random_roll(2). An item with no row, such as armor, carries on as if nothing had
// happened.
Screen incense_mishap(Game& g) {
  State& s = g.s;
  if (s.incense_burning == 1 && s.player.status == "con") {
    s.mishap_roll = g.io.random_roll(2);
    if (s.mishap_roll == 1) {
      if (const MishapRow* row = find_mishap(s.held_item.item_name)) return trip_out(g, *row);
    }
  }
  if (s.held_item.kind_code == "amr") return put_on_armor(g);
  return Screen::PutInPortal;
}

}  // namespace tq
