/*
 * Exercises the shop screen, which draws nineteen fixed rows and then the player's gold. Each key
 * does one of three things: it buys an item into the held slot and moves to Mishap, it prints a
 * refusal and pauses before returning to Shop for a redraw, or (space only) it leaves for Main.
 * When incense burns and the player's status is "con", the screen draws random colours and adds
 * two warning rows. In that state, key 1 pays 3000 gold to put the incense out.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support.h"

namespace tq {
namespace {

using test::Session;

// Every row is 58 characters, and the backend pads each one with 22 spaces to fill 80 columns.
const std::vector<std::string> kShopRows = {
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

// These two rows appear only for a confused player at burning incense, and they push the gold line
// down to row 22.
constexpr const char* kWarning1 = "Confusion conteracts with incense at store! be careful!";
constexpr const char* kWarning2 = "1 - pay 3000G to put out insense";

// Burning incense alone leaves the shop plain, as the first test shows; these tests pair it with
// status "con".
void confuse(Session& s) {
  s.s().incense_burning = 1;
  s.s().player.status = "con";
}

TEST(Shop, RowsByteForByteInWhiteOnBlack) {
  Session s;
  s.s().incense_burning = 1;  // burning, but the player is not confused
  s.s().player.gold = 900;
  // These colours are ignored: the shop redraws in white on black (attribute 0x0F) from the first
  // cell to the last.
  s.io.set_colors(2, 5);
  s.backend.type(" ");
  EXPECT_EQ(s.step(Screen::Shop), Screen::Main);
  for (int r = 1; r <= 19; ++r) {
    SCOPED_TRACE(r);
    ASSERT_EQ(kShopRows[r - 1].size(), 58u);
    EXPECT_EQ(s.backend.row(r), kShopRows[r - 1] + std::string(22, ' '));
  }
  // The backend row keeps its trailing spaces, while s.row trims them.
  EXPECT_EQ(s.backend.row(20).substr(0, 20), "gold you have: 900  ");
  EXPECT_EQ(s.row(20), "gold you have: 900");
  EXPECT_EQ(s.row(21), "");
  EXPECT_EQ(s.backend.cell(1, 1).attr, 0x0F);
  EXPECT_EQ(s.backend.cell(25, 80).attr, 0x0F);
  EXPECT_EQ(s.backend.now_ms(), 0);
}

TEST(Shop, ConfusedPlayerSeesRandomColoursAndTheWarningRows) {
  Session s;
  confuse(s);
  s.s().player.gold = 0;
  // The first pair is equal and drawn again; 3 on 11 is accepted (and
  // 11 is taken as background 3).
  s.backend.force_rolls({7, 7, 3, 11});
  s.backend.type(" ");
  EXPECT_EQ(s.step(Screen::Shop), Screen::Main);
  // The stored colours keep the raw 11; only the drawn attribute folds it to 3, giving 0x33 from
  // row 1 to row 25.
  EXPECT_EQ(s.s().confused_fg, 3);
  EXPECT_EQ(s.s().confused_bg, 11);
  EXPECT_EQ(s.backend.cell(1, 1).attr, 0x33);
  EXPECT_EQ(s.backend.cell(25, 1).attr, 0x33);
  EXPECT_EQ(s.row(1), kShopRows[0]);
  EXPECT_EQ(s.row(19), kShopRows[18]);
  EXPECT_EQ(s.row(20), kWarning1);
  EXPECT_EQ(s.row(21), kWarning2);
  EXPECT_EQ(s.backend.row(22).substr(0, 18), "gold you have: 0  ");
  EXPECT_EQ(s.row(23), "");
}

TEST(Shop, MessageOnRow24ScrollsThePage) {
  Session s;
  confuse(s);
  s.s().player.gold = 100;
  // The unequal pair 1 and 2 is accepted on the first draw.
  s.backend.force_rolls({1, 2});
  s.backend.type("q");
  // SWORD costs 150 against 100 gold. The refusal prints on row 24, the page scrolls up one row,
  // and the screen waits 3000 ms before returning for a redraw.
  EXPECT_EQ(s.step(Screen::Shop), Screen::Shop);
  // The first shop row is lost; the message stands on row 23.
  EXPECT_EQ(s.row(1), kShopRows[1]);
  EXPECT_EQ(s.row(19), kWarning1);
  EXPECT_EQ(s.row(21), "gold you have: 100");
  EXPECT_EQ(s.row(23), "you can't afford that");
  EXPECT_EQ(s.row(24), "");
  EXPECT_EQ(s.backend.now_ms(), 3000);
}

struct Item {
  const char* key;
  const char* name;
  // Price and power are floats, and the loop below assigns and compares them directly against the
  // gold and held-item fields.
  float price;
  const char* kind;
  float power;
};

// Every item of the shop, in key order.
const std::vector<Item> kItems = {
    {"q", "SWORD", 150, "mw", 100},          {"w", "SUPER SWORD", 500, "mw", 300},
    {"e", "ULTRA SWORD", 800, "mw", 450},    {"r", "HYPER SWORD", 1700, "mw", 650},
    {"t", "MANGA SWORD", 3000, "mw", 900},   {"y", "ARMOR", 500, "amr", 200},
    {"u", "SUPER ARMOR", 1200, "amr", 600},  {"i", "ULTRA ARMOR", 2000, "amr", 1000},
    {"o", "MANGA ARMOR", 6000, "amr", 1800}, {"p", "BOMB", 300, "ew", 1700},
    {"a", "SUPER BOMB", 700, "ew", 2400},    {"s", "MEGA BOMB", 1600, "ew", 3400},
    {"d", "STONE SPEAR", 10, "lw", 200},     {"f", "METAL SPEAR", 30, "lw", 500},
    {"g", "KASH SPEAR", 70, "lw", 850},      {"h", "POTION", 300, "hp", 500},
    {"j", "SUPER POTION", 1200, "hp", 1300}, {"k", "HYPER POTION", 3000, "hp", 2700},
    {"l", "FULL POTION", 12000, "fhp", 0},   {"z", "ANTIDOTE", 100, "dot", 0},
    {"x", "ELIXIR", 35, "wke", 0},           {"c", "ANTI PSYCHOTIC", 250, "ncon", 0},
    {"v", "MAGIC POTION", 1300, "mp", 75},   {"b", "MANGA POTION", 4000, "mp", 200},
    {"n", "WITCH POTION", 17000, "fmp", 0},  {"m", "WAND", 25000, "gw", 0},
    {",", "SOUL WATER", 2500, "gk", 0},
};

// For each item, exact gold buys it silently, leaves 0 gold and replaces whatever was held. One
// gold less refuses the sale with a 3-second pause and changes nothing; ULTRA SWORD, for example,
// sells at 800 but not at 799.
TEST(Shop, EveryPurchaseWithExactlyThePriceAndOneGoldShort) {
  for (const Item& item : kItems) {
    SCOPED_TRACE(item.name);
    {
      Session s;
      s.s().player.gold = item.price;
      s.s().held_item = {"OLD", "old", 1};
      s.backend.type(item.key);
      EXPECT_EQ(s.step(Screen::Shop), Screen::Mishap);
      EXPECT_EQ(s.s().player.gold, 0);
      EXPECT_EQ(s.s().held_item.item_name, item.name);
      EXPECT_EQ(s.s().held_item.kind_code, item.kind);
      EXPECT_EQ(s.s().held_item.power, item.power);
      EXPECT_EQ(s.row(22), "");  // nothing printed, no pause
      EXPECT_EQ(s.backend.now_ms(), 0);
    }
    {
      Session s;
      s.s().player.gold = item.price - 1;
      s.s().held_item = {"OLD", "old", 1};
      s.backend.type(item.key);
      EXPECT_EQ(s.step(Screen::Shop), Screen::Shop);
      EXPECT_EQ(s.row(22), "you can't afford that");
      EXPECT_EQ(s.backend.now_ms(), 3000);
      EXPECT_EQ(s.s().player.gold, item.price - 1);
      EXPECT_EQ(s.s().held_item.item_name, "OLD");
    }
  }
}

// Status "poi" with burning incense is not confusion, so no colours and no incense offer apply.
// Every key but space is read and ignored within the one step.
TEST(Shop, UpperCaseAndOtherKeysBuyNothing) {
  Session s;
  s.s().player.gold = 100000;
  s.s().player.status = "poi";
  s.s().incense_burning = 1;
  s.backend.type("QWY<.2\r1 ");  // "1" while not confused does nothing either
  EXPECT_EQ(s.step(Screen::Shop), Screen::Main);
  EXPECT_EQ(s.s().player.gold, 100000);
  EXPECT_EQ(s.s().incense_burning, 1);
  EXPECT_EQ(s.s().held_item.item_name, "");
  EXPECT_EQ(s.backend.now_ms(), 0);
}

// ULTRA SWORD at 800 is beyond 10 gold. The d arrives 1200 ms into the 3000 ms pause, ends it
// early and is left for the next step, which buys STONE SPEAR for 10.
TEST(Shop, KeyDuringTheAffordPauseActsAtOnce) {
  Session s;
  s.s().player.gold = 10;
  s.backend.type("e");
  s.backend.type("d", 1200);
  EXPECT_EQ(s.step(Screen::Shop), Screen::Shop);
  EXPECT_EQ(s.backend.now_ms(), 1200);
  EXPECT_EQ(s.step(Screen::Shop), Screen::Mishap);  // the stone spear, at once
  EXPECT_EQ(s.backend.now_ms(), 1200);
  EXPECT_EQ(s.s().held_item.item_name, "STONE SPEAR");
  EXPECT_EQ(s.s().player.gold, 0);
}

// Key 1 depends on the player's confusion, not on the incense, so each press costs 3000 while the
// status stays "con". Gold goes from 6500 to 3500 and then to 500, and the third press is refused
// with a 5-second pause.
TEST(Shop, PuttingOutTheIncense) {
  Session s;
  confuse(s);
  s.s().player.gold = 6500;
  s.backend.force_rolls({1, 2});
  s.backend.type("1");
  EXPECT_EQ(s.step(Screen::Shop), Screen::Shop);
  EXPECT_EQ(s.s().player.gold, 3500);
  EXPECT_EQ(s.s().incense_burning, 0);
  EXPECT_EQ(s.backend.now_ms(), 0);

  // Redrawn in white on black without the warning rows; no colours drawn.
  // The still confused player pays again at the next press.
  s.backend.type("1");
  EXPECT_EQ(s.step(Screen::Shop), Screen::Shop);
  EXPECT_EQ(s.row(20), "gold you have: 3500");
  EXPECT_EQ(s.backend.cell(1, 1).attr, 0x0F);
  EXPECT_EQ(s.s().player.gold, 500);

  // Not enough gold now: the message, five seconds, a redraw.
  s.backend.type("1");
  EXPECT_EQ(s.step(Screen::Shop), Screen::Shop);
  EXPECT_EQ(s.row(20), "gold you have: 500");
  EXPECT_EQ(s.row(22), "sorry you don't have enough gold for me");
  // The clock reaches 5000 only here, because the two paid presses did not pause.
  EXPECT_EQ(s.backend.now_ms(), 5000);
  EXPECT_EQ(s.s().player.gold, 500);

  // With the incense out a purchase draws no mishap roll.
  s.backend.type("x");
  EXPECT_EQ(s.step(Screen::Shop), Screen::Mishap);
  // A roll forced after the purchase is still unused after the Mishap step, which shows that no
  // roll was drawn.
  s.backend.force_rolls({1});
  EXPECT_EQ(s.step(Screen::Mishap), Screen::PutInPortal);
  EXPECT_EQ(s.io.random_roll(2), 1);  // the forced roll is still there
}

// One gold short of 3000, the refusal scrolls as in the row-24 test, and the 5-second pause still
// runs.
TEST(Shop, NotEnoughGoldToPutOutTheIncenseKeepsItBurning) {
  Session s;
  confuse(s);
  s.s().player.gold = 2999;
  s.backend.force_rolls({1, 2});
  s.backend.type("1");
  EXPECT_EQ(s.step(Screen::Shop), Screen::Shop);
  EXPECT_EQ(s.row(23), "sorry you don't have enough gold for me");  // scrolled up from row 24
  EXPECT_EQ(s.backend.now_ms(), 5000);
  EXPECT_EQ(s.s().incense_burning, 1);
  EXPECT_EQ(s.s().player.gold, 2999);
}

}  // namespace
}  // namespace tq
