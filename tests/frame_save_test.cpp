#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "frame_character.h"
#include "frame_fixtures.h"
#include "support.h"

namespace tq {
namespace {

using test::character_binary_file;
using test::character_lines;
using test::character_numbers;
using test::character_text_file;
using test::crlf_lines;
using test::expect_same_character;
using test::fill_character;
using test::floats_at;
using test::folder_listing;
using test::read_bytes;
using test::Session;
using test::write_bytes;

const std::string kText = "Bob qmk save a.dat";
const std::string kBinary = "Bob qmk save b.dat";

void name_bob(Session& s) {
  s.s().play.player_name = "Bob";
  s.s().save_files = {kText, kBinary};
}

// Key "8" on the main screen, then the main screen that follows.
Screen save_from_main(Session& s) {
  s.backend.press_now("8");
  return s.step(Screen::Main);
}

TEST(FrameSave, WritesBothFilesByteForByteAndSaysSo) {
  Session s;
  name_bob(s);
  fill_character(s.s());
  EXPECT_EQ(save_from_main(s), Screen::Main);
  EXPECT_EQ(s.row(20), "game saved!");
  EXPECT_EQ(s.backend.now_ms(), 3000);  // the full pause of 3 seconds
  EXPECT_EQ(read_bytes(s.folder / kText), character_text_file());
  EXPECT_EQ(read_bytes(s.folder / kBinary), character_binary_file());
  EXPECT_EQ(folder_listing(s.folder.path()), (std::vector<std::string>{kText, kBinary}));
  EXPECT_TRUE(s.backend.boxes.empty());

  // A second save writes the same pair again.
  EXPECT_EQ(save_from_main(s), Screen::Main);
  EXPECT_EQ(read_bytes(s.folder / kText), character_text_file());
  EXPECT_EQ(read_bytes(s.folder / kBinary), character_binary_file());
}

TEST(FrameSave, LongerOldFilesAreReplacedButTheBinaryKeepsItsTail) {
  Session s;
  name_bob(s);
  fill_character(s.s());
  write_bytes(s.folder / kText, crlf_lines(std::vector<std::string>(80, "old line")));
  write_bytes(s.folder / kBinary, std::string(300, '\x55'));
  save_from_main(s);
  EXPECT_EQ(read_bytes(s.folder / kText), character_text_file());
  // Bytes 1-3, 244-247, 260-267 and 288-300 are never written.
  EXPECT_EQ(read_bytes(s.folder / kBinary), floats_at(300, character_numbers(), '\x55'));
}

TEST(FrameSave, ASaveThatEndsEarlyLeavesTheOldPair) {
  Session s;
  name_bob(s);
  fill_character(s.s());
  const std::string old_text = crlf_lines({"old armor"});
  write_bytes(s.folder / kText, old_text);
  std::filesystem::create_directory(s.folder / kBinary);  // the binary save file cannot be opened
  s.backend.answer_error_boxes({false});
  s.backend.press_now("8");
  s.run(Screen::Main);
  ASSERT_EQ(s.backend.boxes.size(), 1u);
  EXPECT_EQ(s.backend.boxes[0].number, 75);
  EXPECT_EQ(read_bytes(s.folder / kText), old_text);
  EXPECT_EQ(folder_listing(s.folder.path()), (std::vector<std::string>{kText, kBinary}));
}

TEST(FrameSave, SaveThenLoadGivesEveryFieldBack) {
  Session saver;
  name_bob(saver);
  fill_character(saver.s());
  saver.s().player.armor = "  padded  ";      // blanks at the ends are not read back
  saver.s().spell_slots[0].name = "hot, hotter";  // typed inside quotes
  saver.s().spell_slots[2].name = " \"sly";     // unquoted answer with a quote after a blank
  saver.s().portal_slots[12].power = 77;      // place d
  save_from_main(saver);
  const std::vector<std::string> lines = [&] {
    std::vector<std::string> l = character_lines();
    l[0] = "  padded  ";
    l[1] = "\"hot, hotter\"";
    l[7] = "\" sly\"";
    return l;
  }();
  EXPECT_EQ(read_bytes(saver.folder / kText), crlf_lines(lines));

  Session loader;
  write_bytes(loader.folder / kText, read_bytes(saver.folder / kText));
  write_bytes(loader.folder / kBinary, read_bytes(saver.folder / kBinary));
  loader.backend.type("Bob\r");
  EXPECT_EQ(loader.step(Screen::Title), Screen::Main);
  State want = saver.s();
  want.player.armor = "padded";
  want.spell_slots[2].name = " sly";  // a quoted field holds no quote
  expect_same_character(loader.s(), want);
  EXPECT_TRUE(loader.backend.boxes.empty());
}

TEST(FrameLoad, CraftedPairLoadsAndShowsOnTheStatsScreen) {
  Session s;
  write_bytes(s.folder / kText, character_text_file());
  write_bytes(s.folder / kBinary, character_binary_file());
  s.backend.type("Bob\r7");
  s.run(Screen::Title);  // title, main screen, "7", the stats screen's wait
  State want;
  fill_character(want);
  expect_same_character(s.s(), want);
  EXPECT_EQ(s.s().play.continues, 12);
  EXPECT_EQ(s.row(1), "player level: 3");
  EXPECT_EQ(s.row(2), "HP: 610 / 640 /w chain mail");
  EXPECT_EQ(s.row(3), "MP: 180 / 200");
  EXPECT_EQ(s.row(4), "AP: 95");
  EXPECT_EQ(s.row(5), "DP: 12");
  EXPECT_EQ(s.row(6), "press any key to continue");
  EXPECT_EQ(s.row(7), "");
  EXPECT_EQ(read_bytes(s.folder / kText), character_text_file());  // loading changes no file
  EXPECT_EQ(read_bytes(s.folder / kBinary), character_binary_file());
}

TEST(FrameLoad, ShortTextFileRaisesInputPastEndPerMissingFieldAndGoesOn) {
  Session s;
  std::vector<std::string> ten = character_lines();
  ten.resize(10);
  write_bytes(s.folder / kText, crlf_lines(ten));
  write_bytes(s.folder / kBinary, character_binary_file());
  s.s().portal_slots[0].item_name = "from before";
  s.s().player.status = "con";
  s.backend.type("Bob\r");
  EXPECT_EQ(s.step(Screen::Title), Screen::Main);
  ASSERT_EQ(s.backend.boxes.size(), 49u);
  for (const ErrorReport& box : s.backend.boxes) {
    EXPECT_EQ(box.number, 62);
    EXPECT_EQ(box.message, "Input past end of file");
  }
  EXPECT_EQ(s.s().player.armor, "chain mail");
  EXPECT_EQ(s.s().spell_slots[2].type_name, "healing");
  EXPECT_EQ(s.s().portal_slots[0].item_name, "");
  EXPECT_EQ(s.s().player.status, "");
  EXPECT_EQ(s.s().player.gold, 4321);  // the numbers after the missing lines are still read
  EXPECT_EQ(s.s().player.armor_wear, 9);
}

TEST(FrameLoad, TextFileWithoutBinaryLoadsTextsAndZeroNumbers) {
  Session s;
  write_bytes(s.folder / kText, character_text_file());
  fill_character(s.s());
  s.backend.type("Bob\r");
  s.step(Screen::Title);
  EXPECT_EQ(s.s().player.armor, "chain mail");
  EXPECT_EQ(s.s().player.max_hp, 0);
  EXPECT_EQ(s.s().player.gold, 0);
  EXPECT_EQ(s.s().portal_slots[23].wear, 0);
  EXPECT_TRUE(std::filesystem::exists(s.folder / kBinary));
  EXPECT_EQ(read_bytes(s.folder / kBinary), "");
  EXPECT_TRUE(s.backend.boxes.empty());
}

// After Yes the game goes on with whatever the failed operation left: a
// failed read leaves its variable unchanged. The binary save file cannot be
// opened (a folder of that name): every read of it fails, and the numbers
// of the character played before stay as they were.
TEST(FrameLoad, BinarySaveThatIsAFolderKeepsThePreviousNumbers) {
  Session s;
  write_bytes(s.folder / kText, character_text_file());
  std::filesystem::create_directory(s.folder / kBinary);
  // A new game as "Ann", then "9" and a load of "Bob", then the stats screen.
  s.backend.type("Ann\r9Bob\r7");
  s.run(Screen::Title);

  const std::vector<ErrorReport>& boxes = s.backend.boxes;
  ASSERT_EQ(boxes.size(), 1u + 68u);  // the open, then each of the 68 numbers
  EXPECT_EQ(boxes[0].number, 75);
  EXPECT_EQ(boxes[0].message, "Path/File access error");
  for (std::size_t i = 1; i < boxes.size(); ++i) EXPECT_EQ(boxes[i].number, 52) << "box " << i;

  const Player& p = s.s().player;
  EXPECT_EQ(p.hp, 500);
  EXPECT_EQ(p.max_hp, 500);
  EXPECT_EQ(p.mp, 150);
  EXPECT_EQ(p.ap, 80);
  EXPECT_EQ(p.gold, 900);
  EXPECT_EQ(p.armor, "chain mail");  // the text save file was read
  EXPECT_EQ(s.s().spell_slots[0].name, "fire");
  EXPECT_EQ(s.s().spell_slots[0].power, 0);  // not read: as the new game left it
  EXPECT_EQ(s.row(1), "player level: 0");
  EXPECT_EQ(s.row(2), "HP: 500 / 500 /w chain mail");
  EXPECT_EQ(s.row(3), "MP: 150 / 150");
  EXPECT_EQ(s.row(4), "AP: 80");
  EXPECT_EQ(s.row(5), "DP: 0");
  EXPECT_EQ(s.row(6), "press any key to continue");
  EXPECT_TRUE(std::filesystem::is_directory(s.folder / kBinary));
}

// The same with a character loaded before: each number keeps the value the
// earlier load gave it.
TEST(FrameLoad, FailedReadsKeepTheNumbersOfTheCharacterLoadedBefore) {
  Session s;
  write_bytes(s.folder / "Ann qmk save a.dat", character_text_file());
  write_bytes(s.folder / "Ann qmk save b.dat", character_binary_file());
  write_bytes(s.folder / kText, crlf_lines(std::vector<std::string>(59, "")));
  std::filesystem::create_directory(s.folder / kBinary);
  s.backend.type("Ann\r9Bob\r7");
  s.run(Screen::Title);
  ASSERT_EQ(s.backend.boxes.size(), 69u);
  State want;
  fill_character(want);
  want.player.armor = "";
  want.player.status = "";
  for (SpellSlot& slot : want.spell_slots) slot.name = slot.type_code = slot.type_name = "";
  for (PortalSlot& place : want.portal_slots) place.item_name = place.kind_code = "";
  expect_same_character(s.s(), want);
  EXPECT_EQ(s.row(2), "HP: 610 / 640 /w");
}

}  // namespace
}  // namespace tq
