// The battle round: the player's status step, the defeat with its revival
// and continues, the battle screen and its key loop.
#include <cmath>
#include <optional>
#include <string_view>

#include "frame/screens.h"

namespace tq {

namespace {

// White is the colour each battle screen draw starts from, and the colour of an empty status.
constexpr int kWhite = 15;
constexpr int kRed = 4;

// The colour of a status; nullopt for a value that keeps the current one.
std::optional<int> status_colour(std::string_view status) {
  // Any status other than these four, such as "abc", gives nullopt, so the colour already set
  // (white on the battle screen) stays.
  if (status == "poi") return 2;
  if (status == "sle") return 3;
  if (status == "con") return 5;
  if (status.empty()) return kWhite;
  return std::nullopt;
}

// Red is set after the status colour, so it wins: a poisoned player at or below the red line
// prints in red.
void set_status_colour(Game& g, std::string_view status, bool low_hp) {
  if (auto colour = status_colour(status)) g.io.set_colors(*colour);
  if (low_hp) g.io.set_colors(kRed);
}

// The first "rev" slot, and only that one, may save the player. True when
// the player is revived.
bool revive(Game& g) {
  Player& p = g.s.player;
  // Only the first "rev" slot is tried; if it lacks mp, a later "rev" slot is never looked at.
  for (const SpellSlot& slot : g.s.spell_slots) {
    if (slot.type_code != "rev") continue;
    if (p.mp < slot.mp_cost) return false;
    p.mp = p.mp - slot.mp_cost;
    // The spell sets hp to its power capped at max_hp rather than adding to it; a power of 0 or
    // less spends the mp yet returns false.
    p.hp = slot.power > p.max_hp ? p.max_hp : slot.power;
    return p.hp > 0;
  }
  return false;
}

// A failed revival refills hp and mp and clears the win streak and the enemy's status before
// continues are checked, so the refill happens even on game over.
Screen defeat(Game& g) {
  State& s = g.s;
  g.io.set_colors(kWhite);
  if (revive(g)) {
    g.io.print({"player was near defeat then revived by revive spell!!"});
    g.io.pause(5);
    return Screen::BattleScreen;
  }
  g.io.print({"player was defeated..."});
  s.player.hp = s.player.max_hp;
  s.player.mp = s.player.max_mp;
  s.play.win_streak = 0;
  s.enemy.status = "";
  // With continues at 0 the game ends at the high-score screen; otherwise one is spent, e.g. 2
  // becomes 1, and the new count is printed.
  if (s.play.continues == 0) {
    g.io.print({"you are out of continues! GAME OVER!"});
    g.io.play_notes("ffdca");
    g.io.pause(10);
    return Screen::HighScore;
  }
  s.play.continues = s.play.continues - 1;
  g.io.print({printed(s.play.continues), "continues left..."});
  g.io.pause(5);
  return Screen::Main;
}

}  // namespace

// Confusion acts first, then poison, then the defeat test, so both can hurt the player in the same
// round.
Screen battle_round(Game& g) {
  State& s = g.s;
  Player& p = s.player;
  if (p.status == "con") {
    s.battle.confusion_roll = g.io.random_roll(3);
    if (s.battle.confusion_roll == 2) {
      p.hp = p.hp - p.ap;
      g.io.print({"player hurt itself in confusion!"});
      g.io.pause(3);
    }
    p.status_power = p.status_power - 1;
    // When confusion runs out the round starts again; hp brought to 0 by the hurt is caught by the
    // defeat test on that re-entry.
    if (p.status_power == 0) {
      p.status = "";
      return Screen::BattleRound;
    }
  }
  if (p.status == "poi") {
    p.hp = p.hp - p.status_power;
    g.io.print({"player is hurt by poison!"});
    g.io.pause(3);
  }
  if (p.hp <= 0) return defeat(g);
  return Screen::BattleScreen;
}

Screen battle_screen(Game& g) {
  State& s = g.s;
  Player& p = s.player;
  Enemy& e = s.enemy;
  // Mp pushed below 0 by spending is shown and kept as 0.
  if (p.mp < 0) p.mp = 0;
  if (e.mp < 0) e.mp = 0;
  g.io.clear_screen();
  g.io.set_colors(kWhite);

  // The enemy line turns red at or below low_hp_mark, which spawn_end sets to floor(hp / 6) of the
  // spawned hp.
  set_status_colour(g, e.status, e.hp <= e.low_hp_mark);
  g.io.print({"enemy demon: ", e.name, "|| hp:", printed(e.hp), "| mp:", printed(e.mp), "| ap:", printed(e.ap)});

  // Worked out anew on each draw from max_hp: max_hp 100 gives floor(16.67) = 16, so hp 16 or less
  // prints red.
  const float red_line = std::floor(p.max_hp / 6);
  set_status_colour(g, p.status, p.hp <= red_line);
  g.io.print({"player-level:", printed(p.level), "|| hp: (", printed(p.hp), "/", printed(p.max_hp), ") | mp: (",
              printed(p.mp), "/", printed(p.max_mp), ") | ap:", printed(p.ap), "|| dp:", printed(p.dp)});

  // Asleep, the player loses one count per draw; at 0 the status clears and the round starts
  // again, otherwise the menu still follows and attack or cast refuse with the too-tired message.
  if (p.status == "sle") {
    g.io.print({"player is asleep, he can't fight"});
    p.status_power = p.status_power - 1;
    if (p.status_power == 0) {
      p.status = "";
      return Screen::BattleRound;
    }
  }

  g.io.print({"1 - attack"});
  g.io.print({"2 - use an item"});
  constexpr std::string_view kSpellKeys[] = {"3 - use spell: ", "4 - use spell: ", "5 - use spell: "};
  for (int i = 0; i < 3; ++i) {
    const SpellSlot& slot = s.spell_slots[i];
    g.io.print({kSpellKeys[i], slot.name, " needs:", printed(slot.mp_cost), "MP"});
  }
  g.io.print({"6 - try to take exit portal"});
  return Screen::BattleKeys;
}

// Keys other than 1 to 6 are read and dropped; the loop leaves only with a screen for one of those
// keys.
Screen battle_keys(Game& g) {
  State& s = g.s;
  for (;;) {
    s.key = g.io.read_key();
    if (s.key == "6") return Screen::Escape;
    if (s.key == "1") return Screen::Attack;
    if (s.key == "2") return Screen::BattleItems;
    if (s.key == "3" || s.key == "4" || s.key == "5") return Screen::Cast;
  }
}

}  // namespace tq
