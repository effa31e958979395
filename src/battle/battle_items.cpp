// The battle item screen: spend the turn on an item from a portal place.
#include <string_view>

#include "building/item_use.h"
#include "building/portal_list.h"
#include "frame/screens.h"

namespace tq {

namespace {

// A sword is lost on the swing that brings its place's wear to this count.
constexpr float kSwordSwings = 350;

constexpr std::string_view kTooTired = "you can't do this your too tired!";
constexpr std::string_view kCannotHit = "this kind of enemy can't be attacked!";

enum class Use { Spear, Bomb, PotionOrRemedy, Wand, SoulWater };

struct BattleUse {
  std::string_view kind_code;
  Use use;
};

// The kind codes in the order they are tested.
constexpr BattleUse kBattleUses[] = {
    {"lw", Use::Spear},          {"ew", Use::Bomb},          {"hp", Use::PotionOrRemedy},
    {"fhp", Use::PotionOrRemedy}, {"mp", Use::PotionOrRemedy}, {"fmp", Use::PotionOrRemedy},
    {"gw", Use::Wand},           {"gk", Use::SoulWater},     {"dot", Use::PotionOrRemedy},
    {"wke", Use::PotionOrRemedy}, {"ncon", Use::PotionOrRemedy},
};

// The two refusals of a weapon, in their order; true when one was printed.
bool weapon_refused(Game& g) {
  if (g.s.player.status == "sle") {
    g.io.print({kTooTired});
    return true;
  }
  if (g.s.enemy.body == "gho") {
    g.io.print({kCannotHit});
    return true;
  }
  return false;
}

Screen swing_sword(Game& g, PortalSlot& place) {
  if (weapon_refused(g)) return Screen::EnemyStep;
  place.wear = place.wear + 1;
  if (place.wear == kSwordSwings) {
    empty_place(place);
    place.wear = 0;
    g.io.print({"the sword has gotten dull! it was tossed!"});
    return Screen::EnemyStep;
  }
  g.s.battle.hit_damage = g.s.player.ap + place.power;
  g.s.enemy.hp = g.s.enemy.hp - g.s.battle.hit_damage;
  g.io.print({"enemy attacked!"});
  return Screen::EnemyStep;
}

// Uses the item in hand; returns the screen the turn goes on at.
Screen use_held_item(Game& g) {
  State& s = g.s;
  for (const BattleUse& row : kBattleUses) {
    if (row.kind_code != s.held_item.kind_code) continue;
    switch (row.use) {
      case Use::Spear:
        if (weapon_refused(g)) break;
        s.battle.hit_damage = s.player.ap + s.held_item.power;
        s.enemy.hp = s.enemy.hp - s.battle.hit_damage;
        g.io.print({"emeny attacked!"});
        break;
      case Use::Bomb:
        if (weapon_refused(g)) break;
        s.enemy.hp = s.enemy.hp - s.held_item.power;
        g.io.print({"emeny attacked!"});
        break;
      case Use::PotionOrRemedy:
        use_potion_or_remedy(g);
        break;
      case Use::Wand:
        // Neither sleep nor a ghostly body stops the wand.
        if (s.player.mp < 2) {
          g.io.print({"not enough magic left to use wand!"});
          break;
        }
        s.player.mp = s.player.mp - 2;
        s.enemy.hp = s.enemy.hp - s.player.ap;
        g.io.print({"emeny attacked!"});
        break;
      case Use::SoulWater:
        if (s.enemy.body != "gho") {
          g.io.print({"no effect!"});
          break;
        }
        g.io.print({"ghost vanquished!"});
        g.io.pause(3);
        s.enemy.hp = 0;
        return Screen::Victory;
    }
    return Screen::EnemyStep;
  }
  // An empty place (or an unknown kind): nothing happens, the turn is lost.
  return Screen::EnemyStep;
}

Screen use_place(Game& g, PortalSlot& place) {
  g.io.clear_screen();
  if (place.kind_code == "mw") return swing_sword(g, place);
  HeldItem& held = g.s.held_item;
  held.item_name = place.item_name;
  held.kind_code = place.kind_code;
  held.power = place.power;
  // Everything but the wand is used up as it is taken, refused or not.
  if (place.kind_code != "gw") empty_place(place);
  return use_held_item(g);
}

}  // namespace

Screen battle_items(Game& g) {
  // No colours here: the page keeps those of the player's battle line.
  draw_portal_place_list(g, "select place in portal", PlacePrefix::Spaced);
  g.io.print({"======press the corresponding letter to select item====="});
  g.io.print({"================press space to go back=================="});
  for (;;) {
    g.s.key = g.io.read_key();
    if (g.s.key == " ") return Screen::BattleRound;
    const int place = place_of_key(g.s.key);
    if (place >= 0) return use_place(g, g.s.portal_slots[place]);
  }
}

}  // namespace tq
