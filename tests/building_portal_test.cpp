/*
 * Exercises the portal-storing screen. It lists every place key with the first three characters of
 * that place's entry, stores the held item in the place whose key is pressed, empties the held
 * item and hands control back to the shop. Each test seeds State through Session, scripts keys on
 * the backend, runs the screen with step and then reads rows, cell attributes and the virtual
 * clock.
 */
#include <gtest/gtest.h>

#include <string>

#include "support.h"

namespace tq {
namespace {

using test::Session;

// Finds a place's slot by the key's index in kPlaceKeys, so tests name places by the key the
// player presses.
PortalSlot& place(Session& s, char key) { return s.s().portal_slots[kPlaceKeys.find(key)]; }

TEST(PutInPortal, ListsPlacesWithThreeCharacterPrefixesInTheShopColours) {
  Session s;
  place(s, 'q') = {"SWORD", "mw", 100, 5};
  place(s, 'd') = {"BOMB", "ew", 1700, 0};
  place(s, 'a') = {"ANTI PSYCHOTIC", "ncon", 0, 0};
  s.s().held_item = {"ELIXIR", "wke", 0};
  s.io.set_colors(3, 1);  // the confused shop's colours
  s.backend.type("x");
  EXPECT_EQ(s.step(Screen::PutInPortal), Screen::Shop);
  EXPECT_EQ(s.row(1), "put where in portal          d -BOMB");
  EXPECT_EQ(s.row(2), "q -SWORD                     f -");
  EXPECT_EQ(s.row(3), "w -                          g -");
  EXPECT_EQ(s.row(9), "i -                          x -");
  EXPECT_EQ(s.row(12), "a -ANTI PSYCHOTIC            b -");
  // "you got " starts at row 13, column 1, over place s's entry.
  EXPECT_EQ(s.row(13), "you got ELIXIR");
  EXPECT_EQ(s.row(14), "");
  // Foreground 3 on background 1 gives attribute 0x13, which shows this screen keeps the shop's
  // colours rather than redrawing in white on black.
  EXPECT_EQ(s.backend.cell(1, 1).attr, 0x13);
  EXPECT_EQ(s.backend.now_ms(), 0);  // no pause
}

TEST(PutInPortal, StoringOverAFilledPlaceStartsTheWearAgain) {
  Session s;
  place(s, 'v') = {"SWORD", "mw", 100, 300};
  s.s().held_item = {"ULTRA SWORD", "mw", 450};
  s.backend.type("v");
  EXPECT_EQ(s.step(Screen::PutInPortal), Screen::Shop);
  const PortalSlot& v = place(s, 'v');
  EXPECT_EQ(v.item_name, "ULTRA SWORD");
  EXPECT_EQ(v.kind_code, "mw");
  EXPECT_EQ(v.power, 450);
  // The stored item starts with wear 0, not the old sword's 300.
  EXPECT_EQ(v.wear, 0);
  EXPECT_EQ(s.s().held_item.item_name, "");
  EXPECT_EQ(s.s().held_item.kind_code, "");
  EXPECT_EQ(s.s().held_item.power, 0);
}

TEST(PutInPortal, OnlyThePlaceKeysStore) {
  Session s;
  s.s().held_item = {"POTION", "hp", 500};
  // Upper case, space, digit, comma, n, m and escape store nothing, so only the final e fills a
  // slot.
  s.backend.type("Q 1,nmE\x1b" "e");
  EXPECT_EQ(s.step(Screen::PutInPortal), Screen::Shop);
  for (std::size_t i = 0; i < kPlaceKeys.size(); ++i)
    EXPECT_EQ(s.s().portal_slots[i].item_name, kPlaceKeys[i] == 'e' ? "POTION" : "") << kPlaceKeys[i];
}

TEST(PutInPortal, WithoutAPlaceKeyTheScreenWaits) {
  Session s;
  s.s().held_item = {"POTION", "hp", 500};
  s.backend.type(" Q");
  // When the scripted keys run out, the session ends with ProgramEnd, and the held item is still
  // where it was.
  EXPECT_THROW(s.step(Screen::PutInPortal), ProgramEnd);
  EXPECT_EQ(s.s().held_item.item_name, "POTION");
}

TEST(PutInPortal, AWaitingKeyIsTakenAtOnce) {
  Session s;
  s.s().held_item = {"BOMB", "ew", 1700};
  s.backend.press_now("b");
  EXPECT_EQ(s.step(Screen::PutInPortal), Screen::Shop);
  EXPECT_EQ(place(s, 'b').item_name, "BOMB");
}

// A whole visit: buy, no mishap, store, and the shop again.
TEST(PutInPortal, PurchaseGoesIntoThePlaceChosenAndBackToTheShop) {
  Session s;
  s.s().player.gold = 1000;
  s.backend.type("pk");
  // BOMB costs 300, taking gold from 1000 to 700, and control moves to Mishap; with no incense
  // burning, the next step goes straight on to storing.
  EXPECT_EQ(s.step(Screen::Shop), Screen::Mishap);
  EXPECT_EQ(s.step(Screen::Mishap), Screen::PutInPortal);
  EXPECT_EQ(s.step(Screen::PutInPortal), Screen::Shop);
  EXPECT_EQ(place(s, 'k').item_name, "BOMB");
  EXPECT_EQ(place(s, 'k').power, 1700);
  EXPECT_EQ(s.s().player.gold, 700);
  s.backend.type(" ");
  EXPECT_EQ(s.step(Screen::Shop), Screen::Main);
  EXPECT_EQ(s.row(20), "gold you have: 700");
}

}  // namespace
}  // namespace tq
