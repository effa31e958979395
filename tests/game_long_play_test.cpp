// Long play: a monkey presses keys for a hundred thousand screen changes.
// The game must keep running in constant memory with its records sound.
#include <gtest/gtest.h>
#include <malloc.h>

#include <random>
#include <set>

#include "building/price_table.h"
#include "support.h"

namespace tq {
namespace {

// Every key any screen handles, but "n" (which ends the program at the
// high-score table); Enter finishes typed lines.
constexpr std::string_view kMonkeyKeys = "1234567890 qwertyuiopasdfghjklzxcvbm,y\r";

void expect_records_sound(const State& s) {
  for (const PortalSlot& p : s.portal_slots) {
    EXPECT_EQ(p.item_name.empty(), p.kind_code.empty()) << p.item_name;
    if (p.item_name.empty()) continue;
    bool known = false;
    for (const ShopItem& item : kPriceTable)
      if (item.name == p.item_name) {
        known = true;
        EXPECT_EQ(item.kind_code, p.kind_code);
        EXPECT_EQ(item.power, p.power);
      }
    EXPECT_TRUE(known) << p.item_name;
    EXPECT_GE(p.wear, 0);
    EXPECT_LT(p.wear, 350);
  }
  static const std::set<std::string> kTypes = {"", "hea", "rev", "att", "poi", "abs", "sle", "con"};
  for (const SpellSlot& slot : s.spell_slots) EXPECT_TRUE(kTypes.count(slot.type_code)) << slot.type_code;
  EXPECT_GE(s.play.continues, 0);
  EXPECT_GE(s.player.level, 0);
  EXPECT_LE(s.player.level, 17);
  EXPECT_LE(s.player.mp, s.player.max_mp);
  EXPECT_GE(s.player.gold, 0);
}

TEST(LongPlay, HundredThousandScreenChangesInConstantMemory) {
  test::Session session;
  std::mt19937 monkey(20261214);
  session.backend.on_idle = [&] {
    std::uniform_int_distribution<std::size_t> pick(0, kMonkeyKeys.size() - 1);
    return std::string(1, kMonkeyKeys[pick(monkey)]);
  };

  constexpr int kChanges = 100000;
  Screen screen = Screen::Title;
  std::set<Screen> seen;
  std::size_t heap_at_tenth = 0;
  for (int n = 0; n < kChanges; ++n) {
    if (n == kChanges / 10) heap_at_tenth = mallinfo2().uordblks;
    screen = run_screen(screen, session.game);
    ASSERT_NE(screen, Screen::End) << "after " << n << " screen changes";
    seen.insert(screen);
  }
  std::size_t heap_at_end = mallinfo2().uordblks;

  // The heap may breathe with the texts of the records, but must not grow
  // with the length of the session.
  EXPECT_LT(heap_at_end, heap_at_tenth + 256 * 1024);
  expect_records_sound(session.s());
  for (Screen s : {Screen::Main, Screen::Shop, Screen::Items, Screen::HellPortal, Screen::BattleRound,
                   Screen::EnemyStep, Screen::SpellType, Screen::LevelUp, Screen::HighScore})
    EXPECT_TRUE(seen.count(s)) << "screen " << static_cast<int>(s) << " never reached";
}

}  // namespace
}  // namespace tq
