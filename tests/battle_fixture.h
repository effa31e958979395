// A fight in progress on crafted records, shared by the battle tests.
#pragma once

#include "support.h"

namespace tq::test {

// A level-3 player (hp 400 of 500, mp 100 of 150, ap 80, dp 10) against an
// orc on layer 1 (hp 300, mp 0, ap 50, low mark 50).
inline void set_up_fight(Session& s) {
  State& st = s.s();
  st.player.level = 3;
  st.player.hp = 400;
  st.player.max_hp = 500;
  st.player.mp = 100;
  st.player.max_mp = 150;
  st.player.ap = 80;
  st.player.dp = 10;
  st.player.status = "";
  st.player.status_power = 0;
  st.play.continues = 12;
  st.enemy = Enemy{};
  st.enemy.kind = 3;
  st.enemy.layer = 1;
  st.enemy.name = "orc";
  st.enemy.body = "bod";
  st.enemy.hp = 300;
  st.enemy.mp = 0;
  st.enemy.ap = 50;
  st.enemy.low_hp_mark = 50;
  st.enemy.score_bonus = 25;
}

inline void set_slot(Session& s, int slot, std::string name, std::string type_code, float power, float mp_cost) {
  s.s().spell_slots[slot - 1] = SpellSlot{std::move(name), std::move(type_code), "", power, mp_cost};
}

// True when every forced roll was used and no more.
inline bool rolls_used_up(Session& s) { return s.backend.forced_roll(1) < 0; }

// The foreground colour of a cell.
inline int fg(Session& s, int row, int col) { return s.backend.cell(row, col).attr & 0x0F; }

}  // namespace tq::test
