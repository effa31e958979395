/*
 * Exercises the in-fight item screen (Screen::BattleItems), which draws the portal place list,
 * reads one key and uses the item in the chosen place on the player or the enemy. place() maps a
 * key to its portal slot. set_fight lays out a player with ap 80, hp 300/500 and mp 50/150 against
 * an enemy with 5000 hp whose body decides whether weapons can reach it. The table test puts every
 * kind code through one key press and checks the message, both records, the copy left in held_item
 * and whether the place is emptied.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support.h"

namespace tq {
namespace {

using test::Session;

// The slot index is the key's position in kPlaceKeys, so each test names a place by the key a
// player would press.
PortalSlot& place(Session& s, char key) { return s.s().portal_slots[kPlaceKeys.find(key)]; }

// A player and an enemy in the middle of a fight.
void set_fight(Session& s, std::string body = "bod") {
  // Only these fields are set; status, the enemy's name and the places are left to each test.
  Player& p = s.s().player;
  p.ap = 80;
  p.hp = 300;
  p.max_hp = 500;
  p.mp = 50;
  p.max_mp = 150;
  s.s().enemy.hp = 5000;
  // A "gho" body refuses weapons and a "bod" body can be attacked.
  s.s().enemy.body = std::move(body);
}

TEST(BattleItems, DrawsThePlaceListInTheColoursInForceAndSpaceGoesBack) {
  Session s;
  set_fight(s);
  // The fields are given as name, kind code, power and wear.
  place(s, 'q') = {"SWORD", "mw", 100, 3};
  place(s, 'b') = {"SOUL WATER", "gk", 0, 0};
  // Colour 4 is in force before the screen, and the list is drawn in it, as both corner cells
  // below show.
  s.io.set_colors(4);  // the player's line was red
  // Q and 9 are skipped, and the space goes back to BattleRound without using anything.
  s.backend.type("Q9 ");
  EXPECT_EQ(s.step(Screen::BattleItems), Screen::BattleRound);
  EXPECT_EQ(s.row(1), "select place in portal       d -");
  EXPECT_EQ(s.row(2), "q - SWORD                    f -");
  EXPECT_EQ(s.row(12), "a -                          b - SOUL WATER");
  EXPECT_EQ(s.row(13), "======press the corresponding letter to select item=====");
  EXPECT_EQ(s.row(14), "================press space to go back==================");
  EXPECT_EQ(s.backend.cell(1, 1).attr, 4);
  EXPECT_EQ(s.backend.cell(14, 56).attr, 4);
  // Drawing the list alone leaves the sword's wear at 3 and does not touch the enemy.
  EXPECT_EQ(place(s, 'q').wear, 3);
  EXPECT_EQ(s.s().enemy.hp, 5000);
}

// One key press per row: the kind code and power of the item in place k, the player's status and
// mp and the enemy's body beforehand, then the row-1 message, whether the place keeps the item,
// both sides' results and the next screen.
struct BattleCase {
  const char* what;
  std::string kind;
  float power;
  std::string status;  // the player's
  std::string body;    // the enemy's
  float mp;
  std::string message;
  bool kept;
  float enemy_hp_after;
  float hp_after, mp_after;
  std::string status_after;
  Screen next;
};

// The numbers in the table: a spear adds its power to ap 80 (5000 - 580 = 4420), and a bomb hits
// for its power alone (5000 - 1700 = 3300). The wand hits for ap 80 and costs 2 mp, refusing at 1
// mp. Potions stop at the maximum, so 300 + 500 gives 500.
TEST(BattleItems, EveryKindCode) {
  // Player ap 80, hp 300/500, mp as given out of 150; the enemy has 5000 hp.
  const std::vector<BattleCase> cases = {
      {"spear", "lw", 500, "", "bod", 50, "emeny attacked!", false, 4420, 300, 50, "", Screen::EnemyStep},
      {"spear while asleep", "lw", 500, "sle", "bod", 50, "you can't do this your too tired!", false, 5000, 300, 50,
       "sle", Screen::EnemyStep},
      {"spear on a ghost", "lw", 500, "", "gho", 50, "this kind of enemy can't be attacked!", false, 5000, 300, 50, "",
       Screen::EnemyStep},
      {"bomb without the attack power", "ew", 1700, "", "bod", 50, "emeny attacked!", false, 3300, 300, 50, "",
       Screen::EnemyStep},
      {"bomb asleep against a ghost", "ew", 1700, "sle", "gho", 50, "you can't do this your too tired!", false, 5000,
       300, 50, "sle", Screen::EnemyStep},
      {"bomb on a ghost", "ew", 1700, "", "gho", 50, "this kind of enemy can't be attacked!", false, 5000, 300, 50, "",
       Screen::EnemyStep},
      {"potion", "hp", 150, "", "bod", 50, "health restored!", false, 5000, 450, 50, "", Screen::EnemyStep},
      {"potion past the maximum", "hp", 500, "", "bod", 50, "health restored!", false, 5000, 500, 50, "",
       Screen::EnemyStep},
      {"full potion", "fhp", 0, "", "bod", 50, "health fully restored!", false, 5000, 500, 50, "", Screen::EnemyStep},
      {"magic potion", "mp", 75, "", "bod", 50, "magic power restored!", false, 5000, 300, 125, "", Screen::EnemyStep},
      {"magic potion past the maximum", "mp", 200, "", "bod", 50, "magic power restored!", false, 5000, 300, 150, "",
       Screen::EnemyStep},
      {"witch potion", "fmp", 0, "", "bod", 50, "magic power fully restored!", false, 5000, 300, 150, "",
       Screen::EnemyStep},
      {"wand", "gw", 0, "", "bod", 50, "emeny attacked!", true, 4920, 300, 48, "", Screen::EnemyStep},
      {"wand with exactly 2 mp, asleep, on a ghost", "gw", 0, "sle", "gho", 2, "emeny attacked!", true, 4920, 300, 0,
       "sle", Screen::EnemyStep},
      {"wand with 1 mp", "gw", 0, "", "bod", 1, "not enough magic left to use wand!", true, 5000, 300, 1, "",
       Screen::EnemyStep},
      {"soul water on a ghost", "gk", 0, "", "gho", 50, "ghost vanquished!", false, 0, 300, 50, "", Screen::Victory},
      {"soul water on satan", "gk", 0, "", "bod", 50, "no effect!", false, 5000, 300, 50, "", Screen::EnemyStep},
      {"antidote when poisoned", "dot", 0, "poi", "bod", 50, "you have been cured!", false, 5000, 300, 50, "",
       Screen::EnemyStep},
      {"antidote when confused", "dot", 0, "con", "bod", 50, "no effect!", false, 5000, 300, 50, "con",
       Screen::EnemyStep},
      {"elixir when asleep", "wke", 0, "sle", "bod", 50, "you wake up!", false, 5000, 300, 50, "", Screen::EnemyStep},
      {"elixir when well", "wke", 0, "", "bod", 50, "no effect!", false, 5000, 300, 50, "", Screen::EnemyStep},
      {"anti psychotic when confused", "ncon", 0, "con", "bod", 50, "you are relieved!", false, 5000, 300, 50, "",
       Screen::EnemyStep},
      {"anti psychotic when asleep", "ncon", 0, "sle", "bod", 50, "no effect!", false, 5000, 300, 50, "sle",
       Screen::EnemyStep},
      {"empty place", "", 0, "", "bod", 50, "", false, 5000, 300, 50, "", Screen::EnemyStep},
  };
  for (const BattleCase& c : cases) {
    SCOPED_TRACE(c.what);
    Session s;
    set_fight(s, c.body);
    Player& p = s.s().player;
    p.status = c.status;
    // No item changes status_power, even when it cures the status.
    p.status_power = 3;
    p.mp = c.mp;
    // "satan" for an attackable body and "ghost" otherwise; soul water vanquishes only the ghost.
    s.s().enemy.name = c.body == "bod" ? "satan" : "ghost";
    // An empty kind code makes an empty place, which prints nothing.
    const std::string name = c.kind.empty() ? "" : "THING";
    place(s, 'k') = {name, c.kind, c.power, 9};
    s.backend.type("k");
    EXPECT_EQ(s.step(Screen::BattleItems), c.next);
    EXPECT_EQ(s.row(1), c.message);
    EXPECT_EQ(s.row(2), "");  // the page was cleared
    // Only a vanquished ghost pauses, for 3 seconds; every other case takes no time.
    EXPECT_EQ(s.backend.now_ms(), c.next == Screen::Victory ? 3000 : 0);
    EXPECT_EQ(s.s().enemy.hp, c.enemy_hp_after);
    EXPECT_EQ(p.hp, c.hp_after);
    EXPECT_EQ(p.mp, c.mp_after);
    EXPECT_EQ(p.status, c.status_after);
    EXPECT_EQ(p.status_power, 3);
    // Every use, whether refused or not, copies the place's name, kind and power into held_item.
    const HeldItem& held = s.s().held_item;
    EXPECT_EQ(held.item_name, name);
    EXPECT_EQ(held.kind_code, c.kind);
    EXPECT_EQ(held.power, c.power);
    const PortalSlot& k = place(s, 'k');
    // The place is emptied except for the wand, which stays, and its wear of 9 is kept either way.
    EXPECT_EQ(k.item_name, c.kept ? name : "");
    EXPECT_EQ(k.kind_code, c.kept ? c.kind : "");
    EXPECT_EQ(k.power, c.kept ? c.power : 0);
    EXPECT_EQ(k.wear, 9);
  }
}

TEST(BattleItems, SwordHitsOn349SwingsAndIsTossedOnThe350th) {
  Session s;
  set_fight(s);
  // An item is already in hand so the test can show that the sword does not replace it.
  s.s().held_item = {"POTION", "hp", 500};
  place(s, 's') = {"SUPER SWORD", "mw", 300, 348};  // key "s": the place hidden by the footer
  s.backend.type("s");
  EXPECT_EQ(s.step(Screen::BattleItems), Screen::EnemyStep);
  EXPECT_EQ(s.row(1), "enemy attacked!");
  // The hit is power 300 plus ap 80 = 380, and wear goes from 348 to 349 with the sword still in
  // its place.
  EXPECT_EQ(s.s().battle.hit_damage, 380);
  EXPECT_EQ(s.s().enemy.hp, 4620);
  EXPECT_EQ(place(s, 's').wear, 349);
  EXPECT_EQ(place(s, 's').item_name, "SUPER SWORD");

  s.backend.type("s");
  // The 350th swing reaches the limit, so the sword is tossed before it can strike.
  EXPECT_EQ(s.step(Screen::BattleItems), Screen::EnemyStep);
  EXPECT_EQ(s.row(1), "the sword has gotten dull! it was tossed!");
  EXPECT_EQ(s.s().enemy.hp, 4620);  // no damage
  const PortalSlot& p = place(s, 's');
  EXPECT_EQ(p.item_name, "");
  EXPECT_EQ(p.kind_code, "");
  EXPECT_EQ(p.power, 0);
  // Tossing empties the place entirely, wear included.
  EXPECT_EQ(p.wear, 0);
  // A swing never touches the item in hand.
  EXPECT_EQ(s.s().held_item.item_name, "POTION");
}

TEST(BattleItems, RefusedSwordKeepsItsPlaceAndWear) {
  for (bool asleep : {true, false}) {
    SCOPED_TRACE(asleep ? "asleep" : "ghost");
    Session s;
    set_fight(s, asleep ? "bod" : "gho");
    if (asleep) s.s().player.status = "sle";
    // Wear is one short of the toss, and a refused swing must not add to it.
    place(s, 'q') = {"SWORD", "mw", 100, 349};
    s.backend.type("q");
    EXPECT_EQ(s.step(Screen::BattleItems), Screen::EnemyStep);
    EXPECT_EQ(s.row(1), asleep ? "you can't do this your too tired!" : "this kind of enemy can't be attacked!");
    EXPECT_EQ(place(s, 'q').wear, 349);
    EXPECT_EQ(place(s, 'q').item_name, "SWORD");
    EXPECT_EQ(s.s().enemy.hp, 5000);
  }
}

TEST(BattleItems, KeyDuringTheSoulWaterPauseStaysWaiting) {
  Session s;
  set_fight(s, "gho");
  place(s, 'v') = {"SOUL WATER", "gk", 0, 0};
  s.backend.type("v");
  // The x arrives at 500 ms, inside the 3-second pause that follows the soul water.
  s.backend.type("x", 500);
  EXPECT_EQ(s.step(Screen::BattleItems), Screen::Victory);
  // The key cut the pause short at 500 ms.
  EXPECT_EQ(s.backend.now_ms(), 500);
  // The key was left unread for the next screen.
  EXPECT_EQ(s.io.read_key(), "x");
}

}  // namespace
}  // namespace tq
