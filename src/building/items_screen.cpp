// The items screen: use a potion or a remedy kept in a portal place.
#include <string_view>

#include "building/item_use.h"
#include "building/portal_list.h"
#include "frame/screens.h"

namespace tq {

namespace {

// Kinds kept for battle: selecting one here is refused and it stays put.
constexpr std::string_view kBattleOnly[] = {"mw", "lw", "ew", "gw"};

bool battle_only(std::string_view kind_code) {
  for (std::string_view code : kBattleOnly)
    if (code == kind_code) return true;
  return false;
}

void select_place(Game& g, PortalSlot& place) {
  HeldItem& held = g.s.held_item;
  held.item_name = place.item_name;
  held.kind_code = place.kind_code;
  held.power = place.power;
  if (battle_only(held.kind_code)) {
    g.io.print({"this item can only be used in battle!"});
    g.io.pause(5);
    return;
  }
  // Used up whatever follows, an empty place or soul water included.
  empty_place(place);
  use_potion_or_remedy(g);
  g.io.pause(5);
}

}  // namespace

Screen items_screen(Game& g) {
  // No colours here: the main screen has just set white on black.
  draw_portal_place_list(g, "select place in portal", PlacePrefix::Spaced);
  g.io.print({"======press the corresponding letter to select item====="});
  g.io.print({"============press space to go to main screen============"});
  for (;;) {
    g.s.key = g.io.read_key();
    if (g.s.key == " ") return Screen::Main;
    const int place = place_of_key(g.s.key);
    if (place >= 0) {
      select_place(g, g.s.portal_slots[place]);
      return Screen::Items;
    }
  }
}

}  // namespace tq
