// The list of the 24 portal places, drawn the same way by the items
// screen, the battle item screen and put where in portal.
#pragma once

#include <string_view>

#include "frame/screens.h"

namespace tq {

// How a place's letter is shown before its item name: "q - " with a blank
// after the dash, or "q -" with the name straight after it.
enum class PlacePrefix { Spaced, Tight };

// Clears the page, prints `title` on row 1, places q..s on rows 2-13 from
// column 1 and places d..b on rows 1-12 from column 30, then leaves the
// cursor at row 13, column 1. No colour is set.
void draw_portal_place_list(Game& g, std::string_view title, PlacePrefix prefix);

// The portal place (0 for q .. 23 for b) that a key selects, or -1 for any
// other key. Only the lower-case place letters select a place.
int place_of_key(std::string_view key);

// Empties a place: no name, no kind, no power; the wear count stays.
void empty_place(PortalSlot& place);

}  // namespace tq
