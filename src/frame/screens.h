// The entry points of the game. Every screen is one function that draws,
// polls and returns the next screen to the dispatch loop; no screen calls
// another, so a session of any length runs in constant stack.
#pragma once

#include "frame/state.h"
#include "platform/platform.h"

namespace tq {

enum class Screen {
  End,
  // the game frame
  Title,
  Main,
  Stats,
  HighScore,
  // battle
  HellPortal,
  EnemySpawn,
  SpawnByKind,
  SpellRedraw,
  SpawnEnd,
  BattleRound,
  BattleScreen,
  BattleKeys,
  Escape,
  Attack,
  Cast,  // the slot follows from `key`: "3", "4" or "5"
  EnemyStep,
  Victory,
  BattleItems,
  // character building
  Items,
  SpellType,
  BuildSpell,
  Shop,
  Mishap,
  PutInPortal,
  LevelUp,
};

struct Game {
  State s;
  Platform& io;
};

// game frame
Screen title_screen(Game& g);
Screen main_screen(Game& g);
Screen stats_screen(Game& g);
Screen high_score_table(Game& g);
// battle
Screen hell_portal(Game& g);
Screen enemy_spawn(Game& g);
Screen spawn_by_kind(Game& g);
Screen spell_redraw(Game& g);
Screen spawn_end(Game& g);
Screen battle_round(Game& g);
Screen battle_screen(Game& g);
Screen battle_keys(Game& g);
Screen escape(Game& g);
Screen attack(Game& g);
Screen cast(Game& g);
Screen enemy_step(Game& g);
Screen victory(Game& g);
Screen battle_items(Game& g);
// character building
Screen items_screen(Game& g);
Screen spell_type_screen(Game& g);
Screen build_spell(Game& g);
Screen shop_screen(Game& g);
Screen incense_mishap(Game& g);
Screen put_in_portal(Game& g);
Screen level_up(Game& g);

// One step of the dispatch loop.
Screen run_screen(Screen screen, Game& g);
// Runs screens from `first` until the program ends; every open file is
// closed on the way out.
void run_game(Game& g, Screen first = Screen::Title);

}  // namespace tq
