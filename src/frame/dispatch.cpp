/*
 * Runs the game as a chain of screens: each screen function takes the shared Game and returns the
 * next Screen, run_screen maps that value to its function, and run_game repeats until End or until
 * a ProgramEnd exception leaves a screen, closing all files in both cases.
 */
#include "frame/screens.h"

namespace tq {

Screen run_screen(Screen screen, Game& g) {
  switch (screen) {
    case Screen::End: return Screen::End;
    case Screen::Title: return title_screen(g);
    case Screen::Main: return main_screen(g);
    case Screen::Stats: return stats_screen(g);
    case Screen::HighScore: return high_score_table(g);
    case Screen::HellPortal: return hell_portal(g);
    case Screen::EnemySpawn: return enemy_spawn(g);
    case Screen::SpawnByKind: return spawn_by_kind(g);
    case Screen::SpellRedraw: return spell_redraw(g);
    case Screen::SpawnEnd: return spawn_end(g);
    case Screen::BattleRound: return battle_round(g);
    case Screen::BattleScreen: return battle_screen(g);
    case Screen::BattleKeys: return battle_keys(g);
    case Screen::Escape: return escape(g);
    case Screen::Attack: return attack(g);
    case Screen::Cast: return cast(g);
    case Screen::EnemyStep: return enemy_step(g);
    case Screen::Victory: return victory(g);
    case Screen::BattleItems: return battle_items(g);
    case Screen::Items: return items_screen(g);
    case Screen::SpellType: return spell_type_screen(g);
    case Screen::BuildSpell: return build_spell(g);
    case Screen::Shop: return shop_screen(g);
    case Screen::Mishap: return incense_mishap(g);
    case Screen::PutInPortal: return put_in_portal(g);
    case Screen::LevelUp: return level_up(g);
  }
  // A value not listed in the switch ends the game.
  return Screen::End;
}

void run_game(Game& g, Screen first) {
  Screen screen = first;
  try {
    while (screen != Screen::End) screen = run_screen(screen, g);
  } catch (const ProgramEnd&) {
  }
  // Runs after a normal End and after ProgramEnd alike, since the exception is caught and dropped
  // above.
  g.io.close_all_files();
}

}  // namespace tq
