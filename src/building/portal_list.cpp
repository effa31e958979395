#include "building/portal_list.h"

#include <string>

namespace tq {

namespace {

std::string prefix_text(char letter, PlacePrefix prefix) {
  std::string text(1, letter);
  text += prefix == PlacePrefix::Spaced ? " - " : " -";
  return text;
}

}  // namespace

void draw_portal_place_list(Game& g, std::string_view title, PlacePrefix prefix) {
  Platform& io = g.io;
  io.clear_screen();
  io.print({title});
  // The first twelve places (q .. s) run down column 1 from row 2; the
  // other twelve (d .. b) run down column 30 from row 1.
  for (int i = 0; i < 12; ++i) {
    const PortalSlot& place = g.s.portal_slots[i];
    io.print({prefix_text(kPlaceKeys[i], prefix), place.item_name});
  }
  for (int n = 1; n <= 12; ++n) {
    const int i = 11 + n;
    const PortalSlot& place = g.s.portal_slots[i];
    io.move_cursor(n, 30);
    io.print({prefix_text(kPlaceKeys[i], prefix), place.item_name});
  }
  io.move_cursor(13, 1);
}

int place_of_key(std::string_view key) {
  if (key.size() != 1) return -1;
  const auto at = kPlaceKeys.find(key[0]);
  return at == std::string_view::npos ? -1 : static_cast<int>(at);
}

void empty_place(PortalSlot& place) {
  place.item_name.clear();
  place.kind_code.clear();
  place.power = 0;
}

}  // namespace tq
