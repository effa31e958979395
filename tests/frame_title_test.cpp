/*
 * Checks the title screen. It prints three rows, reads a typed name, builds both save file names
 * from it, and then either loads the saved pair or, when the text file is missing, starts a new
 * game. A new game sets eight player values and writes only those into the binary file at fixed
 * byte positions. Every other byte of that file and every other field of State stay as they were.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frame_character.h"
#include "frame_fixtures.h"
#include "support.h"

namespace tq {
namespace {

using test::character_binary_file;
using test::character_text_file;
using test::expect_same_character;
using test::fill_character;
using test::floats_at;
using test::folder_listing;
using test::read_bytes;
using test::Session;
using test::write_bytes;

// The eight values a new game writes, by byte position.
const std::vector<std::pair<int, float>> kNewGame = {{4, 0},   {8, 500},  {12, 500},  {16, 150},
                                                     {20, 150}, {24, 0}, {156, 80}, {256, 900}};

// These are the eight player values a new game sets, the same ones kNewGame places in the binary
// file.
void expect_new_game_values(const Player& p) {
  EXPECT_EQ(p.max_hp, 500);
  EXPECT_EQ(p.max_mp, 150);
  EXPECT_EQ(p.level, 0);
  EXPECT_EQ(p.ap, 80);
  EXPECT_EQ(p.hp, 500);
  EXPECT_EQ(p.mp, 150);
  EXPECT_EQ(p.dp, 0);
  EXPECT_EQ(p.gold, 900);
}

// set_colors(7, 1) leaves background 1, so the title's white text gets attribute 15 + 1 × 16 = 31.
TEST(FrameTitle, RowsAndANewGameInAnEmptyFolder) {
  Session s;
  s.io.set_colors(7, 1);  // colours left by an earlier screen
  s.backend.type("Bob\r");
  EXPECT_EQ(s.step(Screen::Title), Screen::Main);
  EXPECT_EQ(s.row(1), "Tamberlow Quillmark");
  EXPECT_EQ(s.row(2), "NOTE: continues and score is not saved from previous plays!");
  EXPECT_EQ(s.row(3), "enter a save player name? Bob");
  EXPECT_EQ(s.backend.cell(1, 1).attr, 15 + 1 * 16);  // white on the background in force
  EXPECT_EQ(s.s().play.continues, 12);
  EXPECT_EQ(s.s().play.player_name, "Bob");
  EXPECT_EQ(s.s().save_files.text_file, "Bob qmk save a.dat");
  EXPECT_EQ(s.s().save_files.binary_file, "Bob qmk save b.dat");
  expect_new_game_values(s.s().player);
  // Only the binary save file, 259 bytes holding the eight values.
  EXPECT_EQ(folder_listing(s.folder.path()), std::vector<std::string>{"Bob qmk save b.dat"});
  // The last value starts at byte 256 and takes four bytes, so a new file ends at byte 259.
  EXPECT_EQ(read_bytes(s.folder / "Bob qmk save b.dat"), floats_at(259, kNewGame));
}

// The new game overwrites only the 32 bytes of its eight values; the other 268 bytes of 0x77 and
// the length of 300 remain.
TEST(FrameTitle, NewGameOverAnOldBinaryFileKeepsItsOtherBytes) {
  Session s;
  write_bytes(s.folder / "Bob qmk save b.dat", std::string(300, '\x77'));
  s.backend.type("Bob\r");
  s.step(Screen::Title);
  EXPECT_EQ(read_bytes(s.folder / "Bob qmk save b.dat"), floats_at(300, kNewGame, '\x77'));
  expect_new_game_values(s.s().player);
}

// An empty name still yields file names, starting with a blank. With no text file present, a
// second title step starts a new game again and resets gold to 900.
TEST(FrameTitle, EmptyNameAndANewGameTwiceWithoutSaving) {
  Session s;
  s.backend.type("\r");
  s.step(Screen::Title);
  EXPECT_EQ(read_bytes(s.folder / " qmk save b.dat"), floats_at(259, kNewGame));
  s.s().player.gold = 5;
  s.backend.type("\r");
  s.step(Screen::Title);  // still no text save file: a new game again
  EXPECT_EQ(s.s().player.gold, 900);
  EXPECT_EQ(folder_listing(s.folder.path()), std::vector<std::string>{" qmk save b.dat"});
}

// Of play, only score and continues are reset and the name replaced; win_streak stays at 4.
TEST(FrameTitle, RestartIntoANewGameKeepsWhatTheNewGameDoesNotWrite) {
  Session s;
  fill_character(s.s());
  s.s().player.store_demolished = 1;
  s.s().play = {3, "Old", 700, 4};
  s.s().spell_draft.type_code = "hea";
  s.s().held_item = {"SWORD", "mw", 40};
  s.s().high_scores[0] = {"Ann", 900};
  State before = s.s();
  s.backend.type("9Zed\r");
  s.run(Screen::Main);  // "9", the title screen, the main screen's wait
  EXPECT_EQ(s.s().play.score, 0);
  EXPECT_EQ(s.s().play.continues, 12);
  EXPECT_EQ(s.s().play.player_name, "Zed");
  EXPECT_EQ(s.s().play.win_streak, 4);
  EXPECT_EQ(s.s().save_files.text_file, "Zed qmk save a.dat");
  expect_new_game_values(s.s().player);
  // Everything else of the earlier character carries over.
  State want = before;
  want.player.max_hp = 500;
  want.player.max_mp = 150;
  want.player.level = 0;
  want.player.ap = 80;
  want.player.hp = 500;
  want.player.mp = 150;
  want.player.dp = 0;
  want.player.gold = 900;
  want.player.store_rebuild_count = 44;  // two main-screen draws while the shop is blown up
  expect_same_character(s.s(), want);
  EXPECT_EQ(s.s().spell_draft.type_code, "hea");
  EXPECT_EQ(s.s().held_item.item_name, "SWORD");
  EXPECT_EQ(s.s().high_scores[0].name, "Ann");
  EXPECT_EQ(s.row(1), " 12 continues left |score: 0");
}

// Unlike a new game, a load overwrites every character field, including armor, spell slot 1 and
// portal slot 5, so the result equals a freshly filled State.
TEST(FrameTitle, RestartIntoALoadReplacesTheWholeCharacter) {
  Session s;
  write_bytes(s.folder / "Ann qmk save a.dat", character_text_file());
  write_bytes(s.folder / "Ann qmk save b.dat", character_binary_file());
  s.s().player.armor = "plate";
  s.s().spell_slots[1].name = "leftover";
  s.s().portal_slots[5] = {"BOMB", "ew", 300, 0};
  s.s().play.score = 55;
  s.backend.type("9Ann\r");
  s.run(Screen::Main);
  State want;
  fill_character(want);
  expect_same_character(s.s(), want);
  EXPECT_EQ(s.s().play.score, 0);
}

}  // namespace
}  // namespace tq
