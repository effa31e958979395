// The shop: 27 items for gold, and incense that a confused player may pay
// to put out.
#include "building/price_table.h"
#include "frame/screens.h"

namespace tq {

namespace {

// The price asked for putting out incense; the prompt text states this amount separately.
constexpr float kIncensePrice = 3000;

// The price list, 19 rows of 58 characters.
constexpr std::string_view kShopRows[] = {
    "==========shop============================================",
    "item                 |cost  = item               |cost   =",
    "q - SWORD            |150G  =h - POTION          |300G   =",
    "w - SUPER SWORD      |500G  =j - SUPER POTION    |1200G  =",
    "e - ULTRA SWORD      |800G  =k - HYPER POTION    |3000G  =",
    "r - HYPER SWORD      |1700G =l - FULL POTION     |12000G =",
    "t - MANGA SWORD      |3000G =z - ANTIDOTE        |100G   =",
    "y - ARMOR            |500G  =x - ELIXIR          |35G    =",
    "u - SUPER ARMOR      |1200G =c - ANTI PSYCHOTIC  |250G   =",
    "i - ULTRA ARMOR      |2000G =v - MAGIC POTION    |1300G  =",
    "o - MANGA ARMOR      |6000G =b - MANGA POTION    |4000G  =",
    "p - BOMB             |300G  =n - WITCH POTION    |17000G =",
    "a - SUPER BOMB       |700G  =m - WAND            |25000G =",
    "s - MEGA BOMB        |1600G =, - SOUL WATER      |2500G  =",
    "d - STONE SPEAR      |10G   =                            =",
    "f - METAL SPEAR      |30G   =                            =",
    "g - KASH SPEAR       |70G   =                            =",
    "======press the corresponding letter to buy an item=======",
    "============space - leave store===========================",
};

// The same test that the incense mishap makes after a purchase.
bool incense_risk(const State& s) { return s.incense_burning == 1 && s.player.status == "con"; }

void draw(Game& g) {
  State& s = g.s;
  Platform& io = g.io;
  io.set_colors(15, 0);
  // A confused player sees the store in a random pair of colours; a pair
  // of equal numbers is drawn again.
  while (incense_risk(s)) {
    s.confused_fg = io.random_roll(15);
    s.confused_bg = io.random_roll(15);
    if (s.confused_fg == s.confused_bg) continue;
    io.set_colors(static_cast<int>(s.confused_fg), static_cast<int>(s.confused_bg));
    break;
  }
  io.clear_screen();
  for (std::string_view row : kShopRows) io.print({row});
  // Offered only while the risk holds, though key "1" is handled by the player's status alone.
  if (incense_risk(s)) {
    io.print({"Confusion conteracts with incense at store! be careful!"});
    io.print({"1 - pay 3000G to put out insense"});
  }
  io.print({"gold you have:", printed(s.player.gold)});
  io.print({""});
}

// Gold equal to the price is enough: 500 gold buys a SUPER SWORD and leaves 0. A paid purchase
// goes on to the mishap screen, which decides between a trip-out, wearing armor or putting the
// item in portal.
Screen buy(Game& g, const ShopItem& item) {
  State& s = g.s;
  if (s.player.gold < item.price) {
    g.io.print({"you can't afford that"});
    g.io.pause(3);
    return Screen::Shop;
  }
  s.player.gold = s.player.gold - item.price;
  s.held_item.item_name = item.name;
  s.held_item.kind_code = item.kind_code;
  s.held_item.power = item.power;
  return Screen::Mishap;
}

}  // namespace

// Keys that match nothing are read again without redrawing. A refused purchase and any incense
// outcome return Screen::Shop, so the page is drawn afresh with the new gold and colours.
Screen shop_screen(Game& g) {
  State& s = g.s;
  draw(g);
  for (;;) {
    s.key = g.io.read_key();
    if (s.key == " ") return Screen::Main;
    for (const ShopItem& item : kPriceTable)
      if (s.key == item.key) return buy(g, item);
    if (s.key == "1") {
      // Only the player's confusion is looked at, not the incense itself.
      if (s.player.status != "con") continue;
      // With fewer than 3000 gold the payment is refused and the incense keeps burning.
      if (s.player.gold < kIncensePrice) {
        g.io.print({"sorry you don't have enough gold for me"});
        g.io.pause(5);
        return Screen::Shop;
      }
      s.player.gold = s.player.gold - kIncensePrice;
      // With incense_burning at 0, incense_risk is false, so the store is drawn in white on black
      // again and no purchase can trip out; the player stays confused.
      s.incense_burning = 0;
      return Screen::Shop;
    }
  }
}

}  // namespace tq
