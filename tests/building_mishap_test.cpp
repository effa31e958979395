/*
 * Checks the incense mishap that follows a shop purchase. buy_confused sets up a confused player
 * with incense burning, forces the rolls and buys the item at `key`, leaving the session on
 * Screen::Mishap. A roll is drawn there only when incense burns and the player's status is "con".
 * A roll of 1 ruins the item in a way set by the item, and a roll of 0 passes it on to be put in
 * the portal. Armor is put on even after a roll of 1. Ruined items stay in held_item, their gold
 * stays paid, and no portal place receives them.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support.h"

namespace tq {
namespace {

using test::Session;

// A confused player in a shop where incense burns, with the page drawn
// (colour rolls 1 and 2) and `key` bought; the next roll is the mishap roll.
void buy_confused(Session& s, const char* key, int mishap_roll) {
  s.s().incense_burning = 1;
  s.s().player.status = "con";
  s.s().player.gold = 100000;
  s.backend.force_rolls({1, 2, mishap_roll});
  s.backend.type(key);
  ASSERT_EQ(s.step(Screen::Shop), Screen::Mishap);
}

struct MishapCase {
  const char* key;
  const char* name;
  std::string message;
  float hp_lost;
  bool demolished;
  float ghost_layer;  // 0: no ghost
};

TEST(IncenseMishap, ForcedMishaps) {
  const std::vector<MishapCase> cases = {
      {"p", "BOMB", "you just tripped out! You blew up store!", 0, true, 0},
      {"s", "MEGA BOMB", "you just tripped out! You blew up store!", 0, true, 0},
      {"d", "STONE SPEAR", "you just tripped out! You poked yourself!", 25, false, 0},
      {"g", "KASH SPEAR", "you just tripped out! You poked yoreself!", 100, false, 0},
      {"q", "SWORD", "you just tripped out! You cut yoreself!", 100, false, 0},
      {"t", "MANGA SWORD", "you just tripped out! You cut yoreself!", 375, false, 0},
      {"h", "POTION", "you just tripped out! You broke it!", 0, false, 0},
      {"n", "WITCH POTION", "you just tripped out! You broke it!", 0, false, 0},
      {"c", "ANTI PSYCHOTIC", "you just tripped out! You lost or stepped on it!", 0, false, 0},
      {"m", "WAND", "you just tripped out! You released a ghost!", 0, false, 2},
      {",", "SOUL WATER", "you just tripped out! You released a powerful ghost!", 0, false, 4},
  };
  for (const MishapCase& c : cases) {
    SCOPED_TRACE(c.name);
    Session s;
    s.s().player.hp = 300;
    // The enemy is reset and given kind 7, layer 5 and spell_redraw 1 so that a ghost's changes
    // show against them.
    s.s().enemy = {};
    s.s().enemy.kind = 7;
    s.s().enemy.layer = 5;
    s.s().enemy.spell_redraw = 1;
    buy_confused(s, c.key, 1);
    const float gold = s.s().player.gold;
    const bool ghost = c.ghost_layer != 0;
    // A ghost leads to spawning an enemy by kind; every other mishap returns to the main screen.
    EXPECT_EQ(s.step(Screen::Mishap), ghost ? Screen::SpawnByKind : Screen::Main);
    EXPECT_EQ(s.s().mishap_roll, 1);
    // Printed on row 24, whose line end scrolled the page up one row.
    EXPECT_EQ(s.row(23), c.message);
    // Only the mishaps without a ghost take the 5000 ms pause.
    EXPECT_EQ(s.backend.now_ms(), ghost ? 0 : 5000);
    // Spears and swords wound: 25 or 100 for the spears, and 100 or 375 for the swords.
    EXPECT_EQ(s.s().player.hp, 300 - c.hp_lost);
    EXPECT_EQ(s.s().player.store_demolished, c.demolished ? 1 : 0);
    // A ghost clears kind and spell_redraw and sets the layer: 2 from the wand and 4 from soul
    // water.
    EXPECT_EQ(s.s().enemy.kind, ghost ? 0 : 7);
    EXPECT_EQ(s.s().enemy.layer, ghost ? c.ghost_layer : 5);
    EXPECT_EQ(s.s().enemy.spell_redraw, ghost ? 0 : 1);
    // The item is lost but still in hand; the gold stays paid.
    EXPECT_EQ(s.s().held_item.item_name, c.name);
    EXPECT_EQ(s.s().player.gold, gold);
    for (const PortalSlot& p : s.s().portal_slots) EXPECT_EQ(p.item_name, "");
  }
}

TEST(IncenseMishap, WoundMayLeaveHitPointsBelowZero) {
  Session s;
  s.s().player.hp = 300;
  buy_confused(s, "t", 1);
  EXPECT_EQ(s.step(Screen::Mishap), Screen::Main);
  // 300 - 375 = -75; the wound is not stopped at zero.
  EXPECT_EQ(s.s().player.hp, -75);
}

TEST(IncenseMishap, KeyDuringTheMishapPauseStaysWaiting) {
  Session s;
  buy_confused(s, "x", 1);
  // The key at 2000 ms cuts the 5000 ms pause short.
  s.backend.type("5", 2000);
  EXPECT_EQ(s.step(Screen::Mishap), Screen::Main);
  EXPECT_EQ(s.backend.now_ms(), 2000);
  EXPECT_EQ(s.io.read_key(), "5");
}

TEST(IncenseMishap, RollOfZeroHandsTheItemOver) {
  Session s;
  buy_confused(s, "q", 0);
  EXPECT_EQ(s.step(Screen::Mishap), Screen::PutInPortal);
  EXPECT_EQ(s.s().mishap_roll, 0);
  EXPECT_EQ(s.s().held_item.item_name, "SWORD");
  // No wound and no pause; the sword is handed on unharmed.
  EXPECT_EQ(s.s().player.hp, 0);
  EXPECT_EQ(s.backend.now_ms(), 0);
}

TEST(IncenseMishap, NoRollWithoutIncenseOrConfusion) {
  for (int variant = 0; variant < 2; ++variant) {
    SCOPED_TRACE(variant == 0 ? "incense out" : "not confused");
    Session s;
    s.s().incense_burning = variant == 0 ? 0 : 1;
    s.s().player.status = variant == 0 ? "con" : "sle";
    s.s().mishap_roll = 1;  // a stale value is not looked at
    // A MEGA BOMB demolishes the store on a roll of 1, so an intact store shows that no mishap
    // took place.
    s.s().held_item = {"MEGA BOMB", "ew", 3400};
    s.backend.force_rolls({1});
    EXPECT_EQ(s.step(Screen::Mishap), Screen::PutInPortal);
    EXPECT_EQ(s.s().player.store_demolished, 0);
    EXPECT_EQ(s.io.random_roll(2), 1);  // the forced roll was not taken
  }
}

TEST(IncenseMishap, ArmorIsPutOnWhateverTheRoll) {
  Session s;
  s.s().player.hp = 300;
  s.s().player.max_hp = 500;
  buy_confused(s, "y", 1);
  // Armor returns to the shop rather than the main screen.
  EXPECT_EQ(s.step(Screen::Mishap), Screen::Shop);
  EXPECT_EQ(s.s().mishap_roll, 1);  // drawn all the same
  EXPECT_EQ(s.s().player.armor, "ARMOR");
  EXPECT_EQ(s.row(23), "you put on ARMOR");
  // Putting on armor pauses 3000 ms.
  EXPECT_EQ(s.backend.now_ms(), 3000);
}

// worn and bonus are the armor already on and its hp bonus; hp and max_hp are the values before
// the purchase; key picks the armor to buy; the rest is expected afterwards.
struct ArmorCase {
  const char* what;
  std::string worn;
  float bonus, hp, max_hp;
  const char* key;
  std::string bought;
  float hp_after, max_hp_after;
};

TEST(IncenseMishap, PuttingOnArmor) {
  // max_hp drops by the old bonus and rises by the new one, and hp rises by the new bonus up to
  // the new maximum. For example, 600 + 600 is capped at 1100. For MANGA ARMOR, the bonus is 2300
  // - 700 + 200 = 1800, and 100 + 1800 = 1900 stays below 2300.
  const std::vector<ArmorCase> cases = {
      {"first armor", "", 0, 300, 500, "y", "ARMOR", 500, 700},
      {"better armor over armor", "ARMOR", 200, 600, 700, "u", "SUPER ARMOR", 1100, 1100},
      {"back to armor", "SUPER ARMOR", 600, 1100, 1100, "y", "ARMOR", 700, 700},
      {"the same armor again", "ARMOR", 200, 650, 700, "y", "ARMOR", 700, 700},
      {"a sum equal to the new maximum", "", 0, 500, 500, "y", "ARMOR", 700, 700},
      {"healed by the bonus below the maximum", "ARMOR", 200, 100, 700, "o", "MANGA ARMOR", 1900, 2300},
  };
  for (const ArmorCase& c : cases) {
    SCOPED_TRACE(c.what);
    Session s;
    Player& p = s.s().player;
    p.armor = c.worn;
    p.armor_hp_bonus = c.bonus;
    // Wear 40 shows that new armor resets it to 0.
    p.armor_wear = 40;
    p.hp = c.hp;
    p.max_hp = c.max_hp;
    p.gold = 10000;
    s.backend.type(c.key);
    ASSERT_EQ(s.step(Screen::Shop), Screen::Mishap);
    EXPECT_EQ(s.step(Screen::Mishap), Screen::Shop);
    EXPECT_EQ(p.armor, c.bought);
    EXPECT_EQ(p.hp, c.hp_after);
    EXPECT_EQ(p.max_hp, c.max_hp_after);
    EXPECT_EQ(p.armor_wear, 0);
    EXPECT_EQ(s.row(22), "you put on " + c.bought);
    EXPECT_EQ(s.backend.now_ms(), 3000);
    // Once worn, the armor no longer sits in held_item.
    EXPECT_EQ(s.s().held_item.item_name, "");
    EXPECT_EQ(s.s().held_item.kind_code, "");
    EXPECT_EQ(s.s().held_item.power, 0);
  }
}

}  // namespace
}  // namespace tq
