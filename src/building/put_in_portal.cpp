// Put where in portal: the item just bought goes into the place chosen,
// over whatever the place held.
#include "building/portal_list.h"
#include "frame/screens.h"

namespace tq {

Screen put_in_portal(Game& g) {
  State& s = g.s;
  // No colours here: the page keeps those the shop set.
  draw_portal_place_list(g, "put where in portal", PlacePrefix::Tight);
  for (;;) {
    s.key = g.io.read_key();
    const int at = place_of_key(s.key);
    if (at < 0) continue;
    PortalSlot& place = s.portal_slots[at];
    place.item_name = s.held_item.item_name;
    place.kind_code = s.held_item.kind_code;
    place.power = s.held_item.power;
    place.wear = 0;
    g.io.print({"you got ", s.held_item.item_name});
    s.held_item.item_name.clear();
    s.held_item.kind_code.clear();
    s.held_item.power = 0;
    return Screen::Shop;
  }
}

}  // namespace tq
