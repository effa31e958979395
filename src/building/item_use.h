// Potions and remedies: the part of item use that the items screen and the
// battle item screen share. The item is the one in hand (`HeldItem`).
#pragma once

#include <string_view>

#include "frame/screens.h"

namespace tq {

// True when `kind_code` is a potion or a remedy ("hp", "fhp", "mp", "fmp",
// "dot", "wke", "ncon").
bool is_potion_or_remedy(std::string_view kind_code);

// Applies the held potion or remedy and prints its message ("no effect!"
// for a remedy whose status the player does not have). Does nothing for
// any other kind code.
void use_potion_or_remedy(Game& g);

}  // namespace tq
