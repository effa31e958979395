/*
 * Drives the main and stats screens through a headless Session, where keys are queued on the
 * backend, one step runs a screen and returns the next, and rows and State are then checked. Each
 * test or case builds a fresh Session and sets State fields directly before stepping. While the
 * store is demolished, every main-screen draw adds one to store_rebuild_count, so tests use that
 * count to tell a redraw from an ignored key.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support.h"

namespace tq {
namespace {

using test::Session;

// These are rows 9 to 19 of the main screen when every spell fits on one row; a longer spell
// pushes them down one row.
const std::vector<std::string> kMenuRows = {
    "=======================================",
    "3 - go to shop",
    "4 - level up | total blessings 0",
    "=======================================",
    "---------------------------------------",
    "5 - start battle",
    "========6 - check or use items=========",
    "========7 - check other stats==========",
    "8 - save game",
    "9 - load a new saved game",
    "0 - end game and go to scoreboard",
};

TEST(FrameMain, NineteenRowsOfANewCharacter) {
  Session s;
  s.backend.type("Bob\r");
  s.run(Screen::Title);  // ends at the main screen's key wait
  std::vector<std::string> want = {
      " 12 continues left |score: 0",
      "create 3 spells",
      "1 - choose type",
      "2 - choose power and build spell",
      "=======================================",
      "spell 1:|type: needs: 0 MP",
      "spell 2:|type: needs: 0 MP",
      "spell 3:|type: needs: 0 MP",
  };
  want.insert(want.end(), kMenuRows.begin(), kMenuRows.end());
  // want holds 8 + 11 = 19 rows, so index r - 1 covers rows 1 to 19.
  for (int r = 1; r <= 19; ++r) EXPECT_EQ(s.row(r), want[static_cast<std::size_t>(r - 1)]) << "row " << r;
  // Row 1 and row 11 end with the printed number's blank; the cursor waits on row 20.
  EXPECT_EQ(s.backend.row(1).substr(0, 30), " 12 continues left |score: 0  ");
  for (int r = 20; r <= 25; ++r) EXPECT_EQ(s.row(r), "");
  EXPECT_EQ(s.backend.cell(1, 2).attr, 15);  // white on black
  EXPECT_EQ(s.backend.cell(25, 80).attr, 15);
}

// The 78 characters of "spell 3:" plus the 70-letter name fill row 8, so the rest of that spell
// moves to row 9 and every later row shifts down one: the last menu row lands on 20 and the
// refusal message on 21.
TEST(FrameMain, SpellRowsNumbersAndALongSpellName) {
  Session s;
  s.s().play.continues = 1;
  s.s().play.score = 1234567;
  s.s().spell_slots[0] = {"fire", "att", "attacking", 50, 25};
  s.s().spell_slots[2] = {std::string(70, 'z'), "hea", "healing", 10, 130};
  s.s().player.blessings = 17;
  s.backend.press_now("2");  // refused: its message goes where the cursor stands
  EXPECT_EQ(s.step(Screen::Main), Screen::Main);
  EXPECT_EQ(s.row(1), " 1 continues left |score: 1234567");
  EXPECT_EQ(s.row(6), "spell 1:fire|type:attacking needs: 25 MP");
  EXPECT_EQ(s.row(7), "spell 2:|type: needs: 0 MP");
  EXPECT_EQ(s.row(8), "spell 3:" + std::string(70, 'z'));
  EXPECT_EQ(s.row(9), "|type:healing needs: 130 MP");
  EXPECT_EQ(s.row(12), "4 - level up | total blessings 17");
  EXPECT_EQ(s.row(20), "0 - end game and go to scoreboard");
  EXPECT_EQ(s.row(21), "enter a spell type first!");
}

struct KeyCase {
  const char* key;
  Screen next;
};

// A fresh Session per key with score 300 shows that only "9" (back to the title) zeroes the score,
// only "3" lights the incense, and every key is recorded in key.
TEST(FrameMain, KeysLeadToTheirScreens) {
  const std::vector<KeyCase> cases = {
      {"9", Screen::Title}, {"0", Screen::HighScore}, {"7", Screen::Stats},   {"6", Screen::Items},
      {"1", Screen::SpellType}, {"4", Screen::LevelUp}, {"5", Screen::HellPortal}, {"3", Screen::Shop},
  };
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.key);
    Session s;
    s.s().play.score = 300;
    s.backend.press_now(c.key);
    EXPECT_EQ(s.step(Screen::Main), c.next);
    EXPECT_EQ(s.s().key, c.key);
    EXPECT_EQ(s.s().play.score, c.next == Screen::Title ? 0 : 300);
    EXPECT_EQ(s.s().incense_burning, c.next == Screen::Shop ? 1 : 0);
  }
}

// Eight meaningless keys (seven typed plus an arrow) come before "7"; a rebuild count of 1 shows
// none of them redrew the screen or printed a message.
TEST(FrameMain, OtherKeysAreIgnoredWithoutARedraw) {
  Session s;
  s.s().player.store_demolished = 1;
  s.backend.press_now("AYN \t,q");
  s.backend.type_key(Key{0, 72});  // an arrow key
  s.backend.type("7");
  EXPECT_EQ(s.step(Screen::Main), Screen::Stats);
  EXPECT_EQ(s.s().player.store_rebuild_count, 1);  // drawn once
  EXPECT_EQ(s.row(20), "");
}

// Each refused "3" redraws and adds one, so 99 refusals leave the count at 99; the next draw
// reaches 100, rebuilds the store (demolished 0, count 0), and the same "3" opens the shop.
TEST(FrameMain, ShopIsRebuiltOnTheHundredthDraw) {
  Session s;
  s.s().player.store_demolished = 1;
  for (int draw = 1; draw <= 99; ++draw) {
    s.backend.press_now("3");
    ASSERT_EQ(s.step(Screen::Main), Screen::Main) << "draw " << draw;
    ASSERT_EQ(s.s().player.store_rebuild_count, draw);
  }
  EXPECT_EQ(s.row(20), "you blew up the store! It is demolished!");
  s.backend.press_now("3");
  EXPECT_EQ(s.step(Screen::Main), Screen::Shop);
  EXPECT_EQ(s.s().player.store_demolished, 0);
  EXPECT_EQ(s.s().player.store_rebuild_count, 0);
  EXPECT_EQ(s.s().incense_burning, 1);
}

// A count of 99 plus this one draw reaches 100, so the store is rebuilt before the key is read.
TEST(FrameMain, ALoadedCountGoesOnFromItsValue) {
  Session s;
  s.s().player.store_demolished = 1;
  s.s().player.store_rebuild_count = 99;
  s.backend.press_now("3");
  EXPECT_EQ(s.step(Screen::Main), Screen::Shop);
  EXPECT_EQ(s.s().player.store_rebuild_count, 0);
}

struct ShopRefusal {
  const char* status;
  float demolished;
  const char* message;  // nullptr: the shop opens
};

// Sleep is checked before the demolished flag, so "sle" gets the tired message either way. A count
// of 10 keeps the rebuild far off, and with no key queued each refusal waits the full 5000 ms.
TEST(FrameMain, ShopKeyRefusalsAsleepFirst) {
  const std::vector<ShopRefusal> cases = {
      {"sle", 1, "you are too tired to do business at a shop!"},
      {"sle", 0, "you are too tired to do business at a shop!"},
      {"", 1, "you blew up the store! It is demolished!"},
      {"poi", 1, "you blew up the store! It is demolished!"},
      {"con", 0, nullptr},
  };
  for (const ShopRefusal& c : cases) {
    SCOPED_TRACE(std::string(c.status) + " " + std::to_string(c.demolished));
    Session s;
    s.s().player.status = c.status;
    s.s().player.store_demolished = c.demolished;
    s.s().player.store_rebuild_count = 10;
    s.backend.press_now("3");
    Screen next = s.step(Screen::Main);
    if (c.message) {
      EXPECT_EQ(next, Screen::Main);
      EXPECT_EQ(s.row(20), c.message);
      EXPECT_EQ(s.backend.now_ms(), 5000);
      EXPECT_EQ(s.s().incense_burning, 0);
    } else {
      EXPECT_EQ(next, Screen::Shop);
      EXPECT_EQ(s.s().incense_burning, 1);
    }
  }
}

// A key typed during the refusal's pause ends the pause at 1000 ms and stays queued for the next
// step; once a type code is set, "2" opens the spell builder.
TEST(FrameMain, BuildKeyRefusedUntilATypeIsChosen) {
  Session s;
  s.backend.press_now("2");
  s.backend.type("5", 1000);  // pressed during the pause: ends it and acts at once
  EXPECT_EQ(s.step(Screen::Main), Screen::Main);
  EXPECT_EQ(s.row(20), "enter a spell type first!");
  EXPECT_EQ(s.backend.now_ms(), 1000);
  EXPECT_EQ(s.step(Screen::Main), Screen::HellPortal);

  s.s().spell_draft.type_code = "att";
  s.backend.press_now("2");
  EXPECT_EQ(s.step(Screen::Main), Screen::BuildSpell);
}

// A positive value prints after a blank, as "player level: 0" shows, so -20 puts its sign right
// after the colon; a default Player has no armor after /w.
TEST(FrameStats, NegativeHitPointsAndTheKeyThatEndsTheWait) {
  Session s;
  s.s().player = Player{};
  s.s().player.hp = -20;
  s.s().player.max_hp = 500;
  s.backend.type("5");
  EXPECT_EQ(s.step(Screen::Stats), Screen::Main);
  EXPECT_EQ(s.row(1), "player level: 0");
  EXPECT_EQ(s.row(2), "HP:-20 / 500 /w");
  EXPECT_EQ(s.row(6), "press any key to continue");
  EXPECT_EQ(s.step(Screen::Main), Screen::HellPortal);  // the key stayed buffered
}

}  // namespace
}  // namespace tq
