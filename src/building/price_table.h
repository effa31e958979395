// The 27 items of the shop: name, price, kind code and power, in the order
// in which the shop tests their keys.
#pragma once

#include <string_view>

namespace tq {

// key is the one-character string the shop compares with the pressed key. power is the max_hp
// bonus for "amr" and the amount restored for "hp" and "mp", and it is 0 for the full potions and
// the remedies, whose effects do not read it.
struct ShopItem {
  std::string_view key;
  std::string_view name;
  float price;
  std::string_view kind_code;
  float power;
};

// Names must match the mishap table's names exactly for a mishap to apply. The prices and letters
// are typed again in the shop's drawn rows, so a change here needs both.
inline constexpr ShopItem kPriceTable[] = {
    {"q", "SWORD", 150, "mw", 100},
    {"w", "SUPER SWORD", 500, "mw", 300},
    {"e", "ULTRA SWORD", 800, "mw", 450},
    {"r", "HYPER SWORD", 1700, "mw", 650},
    {"t", "MANGA SWORD", 3000, "mw", 900},
    {"y", "ARMOR", 500, "amr", 200},
    {"u", "SUPER ARMOR", 1200, "amr", 600},
    {"i", "ULTRA ARMOR", 2000, "amr", 1000},
    {"o", "MANGA ARMOR", 6000, "amr", 1800},
    {"p", "BOMB", 300, "ew", 1700},
    {"a", "SUPER BOMB", 700, "ew", 2400},
    {"s", "MEGA BOMB", 1600, "ew", 3400},
    {"d", "STONE SPEAR", 10, "lw", 200},
    {"f", "METAL SPEAR", 30, "lw", 500},
    {"g", "KASH SPEAR", 70, "lw", 850},
    {"h", "POTION", 300, "hp", 500},
    {"j", "SUPER POTION", 1200, "hp", 1300},
    {"k", "HYPER POTION", 3000, "hp", 2700},
    {"l", "FULL POTION", 12000, "fhp", 0},
    {"z", "ANTIDOTE", 100, "dot", 0},
    {"x", "ELIXIR", 35, "wke", 0},
    {"c", "ANTI PSYCHOTIC", 250, "ncon", 0},
    {"v", "MAGIC POTION", 1300, "mp", 75},
    {"b", "MANGA POTION", 4000, "mp", 200},
    {"n", "WITCH POTION", 17000, "fmp", 0},
    {"m", "WAND", 25000, "gw", 0},
    {",", "SOUL WATER", 2500, "gk", 0},
};

}  // namespace tq
