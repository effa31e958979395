// The main screen, the hub of the game, and the stats screen.
#include <array>
#include <string_view>

#include "frame/save_files.h"
#include "frame/screens.h"

namespace tq {

namespace {

constexpr std::string_view kEquals = "=======================================";
constexpr std::string_view kHyphens = "---------------------------------------";

// Redraws the menu and also serves as the shop's only rebuild clock: each call while
// store_demolished is 1 counts one, so the wait is measured in menu redraws, including the redraw
// after each save.
void draw_main(Game& g) {
  State& s = g.s;
  Player& p = s.player;
  // Sets both colours on each draw; title_screen sets only the foreground.
  g.io.set_colors(15, 0);
  g.io.clear_screen();
  // The blown-up shop is rebuilt on the 100th draw.
  if (p.store_demolished == 1) {
    p.store_rebuild_count = p.store_rebuild_count + 1;
    // Both fields are saved, so a partial count such as 60 carries over a save and load.
    if (p.store_rebuild_count == 100) {
      p.store_demolished = 0;
      p.store_rebuild_count = 0;
    }
  }
  g.io.print({printed(s.play.continues), "continues left |score:", printed(s.play.score)});
  g.io.print({"create 3 spells"});
  g.io.print({"1 - choose type"});
  g.io.print({"2 - choose power and build spell"});
  g.io.print({kEquals});
  constexpr std::array<std::string_view, 3> kSpellLabels = {"spell 1:", "spell 2:", "spell 3:"};
  for (std::size_t i = 0; i < 3; ++i) {
    const SpellSlot& slot = s.spell_slots[i];
    g.io.print({kSpellLabels[i], slot.name, "|type:", slot.type_name, " needs:", printed(slot.mp_cost), "MP"});
  }
  g.io.print({kEquals});
  g.io.print({"3 - go to shop"});
  g.io.print({"4 - level up | total blessings", printed(p.blessings)});
  g.io.print({kEquals});
  g.io.print({kHyphens});
  g.io.print({"5 - start battle"});
  g.io.print({"========6 - check or use items========="});
  g.io.print({"========7 - check other stats=========="});
  g.io.print({"8 - save game"});
  g.io.print({"9 - load a new saved game"});
  g.io.print({"0 - end game and go to scoreboard"});
}

// Key 9 clears only the score; title_screen then resets continues to 12 and loads or starts the
// named save.
Screen restart(Game& g) {
  g.s.play.score = 0;
  return Screen::Title;
}

Screen save(Game& g) {
  save_game(g);
  return Screen::Main;
}

// Key 2 passes to BuildSpell only once spell_draft.type_code is not empty.
Screen build_spell_if_typed(Game& g) {
  if (g.s.spell_draft.type_code.empty()) {
    g.io.print({"enter a spell type first!"});
    g.io.pause(3);
    return Screen::Main;
  }
  return Screen::BuildSpell;
}

// The tiredness message wins when the store is also demolished; incense_burning is set only when
// both checks pass.
Screen go_to_shop(Game& g) {
  if (g.s.player.status == "sle") {
    g.io.print({"you are too tired to do business at a shop!"});
    g.io.pause(5);
    return Screen::Main;
  }
  if (g.s.player.store_demolished == 1) {
    g.io.print({"you blew up the store! It is demolished!"});
    g.io.pause(5);
    return Screen::Main;
  }
  g.s.incense_burning = 1;
  return Screen::Shop;
}

// When act is set, its return value is the next screen and next is ignored.
struct MainKey {
  std::string_view key;
  Screen next;                   // where the key leads, unless `act` is set
  Screen (*act)(Game&) = nullptr;  // a key that does more than jump
};

// In the order the keys are tested.
constexpr std::array<MainKey, 10> kMainKeys = {{
    {"9", Screen::Title, &restart},
    {"0", Screen::HighScore},
    {"8", Screen::Main, &save},
    {"7", Screen::Stats},
    {"6", Screen::Items},
    {"1", Screen::SpellType},
    {"2", Screen::BuildSpell, &build_spell_if_typed},
    {"3", Screen::Shop, &go_to_shop},
    {"4", Screen::LevelUp},
    {"5", Screen::HellPortal},
}};

}  // namespace

// The menu is drawn once; a key that matches no entry is read again without a redraw, and the
// first matching entry decides the next screen.
Screen main_screen(Game& g) {
  draw_main(g);
  for (;;) {
    g.s.key = g.io.read_key();
    for (const MainKey& k : kMainKeys)
      if (g.s.key == k.key) return k.act ? k.act(g) : k.next;
  }
}

// A read-only view of the player's numbers; pause with no argument waits for a key before
// returning to Main.
Screen stats_screen(Game& g) {
  const Player& p = g.s.player;
  g.io.clear_screen();
  g.io.print({"player level:", printed(p.level)});
  g.io.print({"HP:", printed(p.hp), "/", printed(p.max_hp), "/w ", p.armor});
  g.io.print({"MP:", printed(p.mp), "/", printed(p.max_mp)});
  g.io.print({"AP:", printed(p.ap)});
  g.io.print({"DP:", printed(p.dp)});
  g.io.print({"press any key to continue"});
  g.io.pause();
  return Screen::Main;
}

}  // namespace tq
