/*
 * Checks the items screen, which lists the portal places in two columns above two footer lines and
 * uses the item at the chosen place key. place maps a key to its slot through the key's position
 * in kPlaceKeys, and fill writes a PortalSlot there before the screen is stepped. A chosen item is
 * copied into held_item and, unless it is refused, removed from its place while the place's wear
 * is kept. Each use prints a message on row 15 and pauses up to 5000 ms; a key ends the pause
 * early and stays buffered for the next step. Space returns to the main screen.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support.h"

namespace tq {
namespace {

using test::Session;

constexpr const char* kFooter1 = "======press the corresponding letter to select item=====";
constexpr const char* kFooter2 = "============press space to go to main screen============";

// key must be one of kPlaceKeys; its index there picks the slot.
PortalSlot& place(Session& s, char key) { return s.s().portal_slots[kPlaceKeys.find(key)]; }

void fill(Session& s, char key, std::string name, std::string kind, float power, float wear = 0) {
  place(s, key) = PortalSlot{std::move(name), std::move(kind), power, wear};
}

TEST(ItemsScreen, ListsThePlacesInTwoColumnsUnderTheFooters) {
  Session s;
  for (std::size_t i = 0; i < kPlaceKeys.size(); ++i)
    fill(s, kPlaceKeys[i], std::string("ITEM ") + kPlaceKeys[i], "hp", 1);
  fill(s, 'w', "", "", 0);  // an empty place shows its prefix alone
  fill(s, 'g', "", "", 0);
  s.backend.type(" ");
  EXPECT_EQ(s.step(Screen::Items), Screen::Main);

  // The right column starts at column 30, since the 22-character header plus 7 spaces fills
  // columns 1 to 29. backend.row keeps the trailing blanks that s.row trims, so the padding of the
  // empty places shows on row 3.
  EXPECT_EQ(s.backend.row(1).substr(0, 40), "select place in portal       d - ITEM d ");
  EXPECT_EQ(s.backend.row(2).substr(0, 40), "q - ITEM q                   f - ITEM f ");
  EXPECT_EQ(s.backend.row(3).substr(0, 40), "w -                          g -        ");
  // Spot checks of middle rows, each pairing a left place with a right place.
  EXPECT_EQ(s.row(12), "a - ITEM a                   b - ITEM b");
  EXPECT_EQ(s.row(7), "y - ITEM y                   l - ITEM l");
  // Place s lies under the first footer.
  EXPECT_EQ(s.row(13), kFooter1);
  EXPECT_EQ(s.row(14), kFooter2);
  EXPECT_EQ(s.row(15), "");
}

TEST(ItemsScreen, LongNamesFollowThePrintRuleAndRowsAreNotCleared) {
  Session s;
  const std::string sixty(60, 'A');
  const std::string fifty = "0123456789abcdefghijklmnopqrstuvwxyzabcdefghijklmn";
  // The prefix plus 60 letters covers columns 1 to 64 of row 2.
  fill(s, 'q', sixty, "hp", 1);  // runs past column 30 on row 2
  fill(s, 'd', fifty, "hp", 1);  // does not fit after "d - " in column 34: goes to row 2
  s.backend.type(" ");
  s.step(Screen::Items);
  EXPECT_EQ(s.row(1), "select place in portal       d -");
  // Place q's entry, then place d's name from row 2, column 1 over it, then
  // place f from column 30: nothing clears the rest of the row.
  EXPECT_EQ(s.row(2), fifty.substr(0, 29) + "f - " + fifty.substr(33) + std::string(14, 'A'));
  EXPECT_EQ(s.row(3), "w -                          g -");
  EXPECT_EQ(s.row(13), kFooter1);
}

// One item use: the item's kind and power, the player's hp, mp and status before it, the expected
// row-15 message, whether the item stays in its place, and the values after it.
struct UseCase {
  const char* what;
  std::string kind;
  float power;
  float hp, mp;
  std::string status;
  std::string message;
  bool kept;
  float hp_after, mp_after;
  std::string status_after;
};

TEST(ItemsScreen, EveryKindCode) {
  // max_hp 500, max_mp 150 throughout.
  const std::vector<UseCase> cases = {
      {"sword", "mw", 100, 300, 50, "", "this item can only be used in battle!", true, 300, 50, ""},
      {"spear", "lw", 200, 300, 50, "", "this item can only be used in battle!", true, 300, 50, ""},
      {"bomb", "ew", 1700, 300, 50, "", "this item can only be used in battle!", true, 300, 50, ""},
      {"wand", "gw", 0, 300, 50, "", "this item can only be used in battle!", true, 300, 50, ""},
      {"potion", "hp", 100, 300, 50, "", "health restored!", false, 400, 50, ""},
      {"potion to the maximum exactly", "hp", 200, 300, 50, "", "health restored!", false, 500, 50, ""},
      {"potion past the maximum", "hp", 500, 300, 50, "", "health restored!", false, 500, 50, ""},
      {"potion at the maximum", "hp", 500, 500, 50, "", "health restored!", false, 500, 50, ""},
      {"full potion", "fhp", 0, 1, 50, "", "health fully restored!", false, 500, 50, ""},
      {"magic potion", "mp", 75, 300, 50, "", "magic power restored!", false, 300, 125, ""},
      {"magic potion past the maximum", "mp", 200, 300, 50, "", "magic power restored!", false, 300, 150, ""},
      {"witch potion", "fmp", 0, 300, 0, "", "magic power fully restored!", false, 300, 150, ""},
      {"antidote when poisoned", "dot", 0, 300, 50, "poi", "you have been cured!", false, 300, 50, ""},
      {"antidote when asleep", "dot", 0, 300, 50, "sle", "no effect!", false, 300, 50, "sle"},
      {"elixir when asleep", "wke", 0, 300, 50, "sle", "you wake up!", false, 300, 50, ""},
      {"elixir when well", "wke", 0, 300, 50, "", "no effect!", false, 300, 50, ""},
      {"anti psychotic when confused", "ncon", 0, 300, 50, "con", "you are relieved!", false, 300, 50, ""},
      {"anti psychotic when poisoned", "ncon", 0, 300, 50, "poi", "no effect!", false, 300, 50, "poi"},
      {"soul water", "gk", 0, 300, 50, "", "", false, 300, 50, ""},
      {"empty place", "", 0, 300, 50, "", "", false, 300, 50, ""},
  };
  // Healing adds power up to max_hp (300 + 500 gives 500), and the full kinds fill to the maximum.
  // Each cure clears only its own status and prints no effect otherwise. Weapons are refused and
  // stay in place. Soul water and the empty place print nothing and change no stat.
  for (const UseCase& c : cases) {
    SCOPED_TRACE(c.what);
    Session s;
    Player& p = s.s().player;
    p.hp = c.hp;
    p.max_hp = 500;
    p.mp = c.mp;
    p.max_mp = 150;
    p.status = c.status;
    p.status_power = 4;
    // An empty kind code is paired with an empty name, as an empty place holds.
    const std::string name = c.kind.empty() ? "" : "THING";
    fill(s, 'r', name, c.kind, c.power, 7);
    s.backend.type("r");
    EXPECT_EQ(s.step(Screen::Items), Screen::Items);
    EXPECT_EQ(s.row(15), c.message);
    EXPECT_EQ(s.backend.now_ms(), 5000);  // the whole pause with no key
    EXPECT_EQ(p.hp, c.hp_after);
    EXPECT_EQ(p.mp, c.mp_after);
    EXPECT_EQ(p.status, c.status_after);
    // Clearing a status leaves status_power untouched.
    EXPECT_EQ(p.status_power, 4);
    const HeldItem& held = s.s().held_item;
    // held_item takes the place's contents whether the item was used, refused or empty.
    EXPECT_EQ(held.item_name, name);
    EXPECT_EQ(held.kind_code, c.kind);
    EXPECT_EQ(held.power, c.power);
    const PortalSlot& r = place(s, 'r');
    EXPECT_EQ(r.item_name, c.kept ? name : "");
    EXPECT_EQ(r.kind_code, c.kept ? c.kind : "");
    EXPECT_EQ(r.power, c.kept ? c.power : 0);
    EXPECT_EQ(r.wear, 7);  // emptying keeps the wear count
  }
}

TEST(ItemsScreen, EachPlaceKeyUsesItsOwnPlaceAndHiddenPlaceSWorks) {
  Session s;
  Player& p = s.s().player;
  // A maximum this large keeps every potion below the cap, so each hp gain identifies the place
  // used.
  p.max_hp = 100000;
  for (std::size_t i = 0; i < kPlaceKeys.size(); ++i)
    fill(s, kPlaceKeys[i], "POTION", "hp", static_cast<float>(i + 1));
  for (std::size_t i = 0; i < kPlaceKeys.size(); ++i) {
    SCOPED_TRACE(std::string(1, kPlaceKeys[i]));
    s.backend.type(std::string(1, kPlaceKeys[i]), 6000);
    const float before = p.hp;
    EXPECT_EQ(s.step(Screen::Items), Screen::Items);
    // Place i holds power i + 1, so the gain shows which place the key reached.
    EXPECT_EQ(p.hp - before, static_cast<float>(i + 1));
    EXPECT_EQ(place(s, kPlaceKeys[i]).item_name, "");
  }
  // The used place shows its prefix alone; choosing it again does nothing.
  s.backend.type("q");
  s.step(Screen::Items);
  EXPECT_EQ(s.row(2), "q -                          f -");
  EXPECT_EQ(s.row(15), "");
  EXPECT_EQ(s.s().held_item.kind_code, "");
}

TEST(ItemsScreen, KeyDuringThePauseActsAtOnceAfterTheRedraw) {
  Session s;
  Player& p = s.s().player;
  p.hp = 100;
  p.max_hp = 500;
  fill(s, 'h', "POTION", "hp", 10);
  fill(s, 'j', "POTION", "hp", 20);
  // h is typed at once and j at 1000 ms.
  s.backend.type("h");
  s.backend.type("j", 1000);
  EXPECT_EQ(s.step(Screen::Items), Screen::Items);
  EXPECT_EQ(s.backend.now_ms(), 1000);  // the key ended the pause
  EXPECT_EQ(p.hp, 110);
  EXPECT_EQ(s.step(Screen::Items), Screen::Items);  // "j" was waiting
  EXPECT_EQ(p.hp, 130);
  // No key came during the second pause, so it ran the full 5000 ms: 1000 + 5000 = 6000.
  EXPECT_EQ(s.backend.now_ms(), 6000);
  EXPECT_EQ(s.row(14), kFooter2);  // redrawn before the key was read
}

TEST(ItemsScreen, OnlyLowerCasePlaceKeysAndSpaceAreHandled) {
  Session s;
  Player& p = s.s().player;
  p.hp = 100;
  p.max_hp = 500;
  fill(s, 'q', "POTION", "hp", 10);
  // None of the keys before the space changes hp or place q, and the clock staying at 0 shows that
  // no pause was taken.
  s.backend.type("Q1,n\t ");
  EXPECT_EQ(s.step(Screen::Items), Screen::Main);
  EXPECT_EQ(p.hp, 100);
  EXPECT_EQ(place(s, 'q').item_name, "POTION");
  EXPECT_EQ(s.backend.now_ms(), 0);
}

TEST(ItemsScreen, RefusedSwordStaysAndIsHeld) {
  Session s;
  // Wear 12 is set to show that a refused item keeps it.
  fill(s, 's', "HYPER SWORD", "mw", 650, 12);
  s.backend.type("s");
  EXPECT_EQ(s.step(Screen::Items), Screen::Items);
  EXPECT_EQ(s.row(15), "this item can only be used in battle!");
  EXPECT_EQ(place(s, 's').item_name, "HYPER SWORD");
  EXPECT_EQ(place(s, 's').wear, 12);
  EXPECT_EQ(s.s().held_item.item_name, "HYPER SWORD");
  EXPECT_EQ(s.s().held_item.power, 650);
}

}  // namespace
}  // namespace tq
