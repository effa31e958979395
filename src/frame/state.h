// Every record of the game. All numbers are 4-byte floats, all texts 8-bit
// strings; at program start every number is 0 and every text "".
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace tq {

// Session values that are not in the save sequence; title_screen sets continues to 12 and key 9
// clears score.
struct PlayState {
  float continues = 0;
  std::string player_name;
  float score = 0;
  float win_streak = 0;
};

// Built by title_screen from the player name plus " qmk save a.dat" and " qmk save b.dat".
struct SaveFiles {
  std::string text_file;
  std::string binary_file;
};

// Every field here is saved: the numbers at binary positions, and armor and status as text lines.
struct Player {
  float max_hp = 0;
  float max_mp = 0;
  float level = 0;
  float ap = 0;
  float hp = 0;
  float mp = 0;
  float dp = 0;
  float gold = 0;
  std::string armor;
  float armor_hp_bonus = 0;
  float blessings = 0;
  // Both are compared with 1: draw_main counts rebuild draws while store_demolished is 1, and
  // go_to_shop refuses entry.
  float store_demolished = 0;
  float store_rebuild_count = 0;
  float status_power = 0;
  float armor_wear = 0;
  // "sle" keeps the player out of the shop.
  std::string status;
};

struct SpellSlot {
  std::string name;
  std::string type_code;
  std::string type_name;
  float power = 0;
  float mp_cost = 0;
};

// Entry i is place i+1, whose key is kPlaceKeys[i]; all four fields are saved.
struct PortalSlot {
  std::string item_name;
  std::string kind_code;
  float power = 0;
  float wear = 0;
};

struct HeldItem {
  std::string item_name;
  std::string kind_code;
  float power = 0;
};

// Not saved; an empty type_code makes key 2 refuse to build.
struct SpellDraft {
  std::string type_code;
  std::string type_name;
  float base_cost = 0;
  float power = 0;
  float power_surcharge = 0;
  float cost_roll = 0;
  float random_surcharge = 0;
  float mp_cost = 0;
  std::string name;
  std::string name_confirm;
};

struct Enemy {
  float kind = 0;
  float layer = 0;
  float spell_redraw = 0;
  std::string body;
  std::string name;
  float hp = 0;
  float mp = 0;
  float ap = 0;
  std::string spell_name;
  float spell_power = 0;
  std::string spell_type_code;
  float spell_mp_cost = 0;
  float low_hp_mark = 0;
  float score_bonus = 0;
  std::string status;
  float status_power = 0;
};

struct BattleScratch {
  float confusion_roll = 0;
  float escape_odds = 0;
  float escape_roll = 0;
  float absorbed = 0;
  float hit_damage = 0;
  float gold_roll = 0;
  float layer_score = 0;
  float score_gain = 0;
  float enemy_cast_roll = 0;
  float drained = 0;
  float enemy_hit_damage = 0;
};

struct HighScoreEntry {
  std::string name;
  float score = 0;
};

// The 24 portal places in key order; place 1 is q, place 24 is b.
inline constexpr std::string_view kPlaceKeys = "qwertyuiopasdfghjklzxcvb";

// One State lives in Game; only player, spell_slots and portal_slots reach the save files, and
// everything else lasts for the session.
struct State {
  PlayState play;
  SaveFiles save_files;
  Player player;
  std::array<SpellSlot, 3> spell_slots;  // spell slot 1, 2, 3
  std::array<PortalSlot, 24> portal_slots;
  HeldItem held_item;
  SpellDraft spell_draft;
  Enemy enemy;
  BattleScratch battle;
  std::array<HighScoreEntry, 8> high_scores;  // rank 1 first

  // The last key read by main_screen, kept for the screen it leads to.
  std::string key;
  float incense_burning = 0;
  float confused_fg = 0;
  float confused_bg = 0;
  float mishap_roll = 0;
  float spell_pick = 0;
  std::string new_high_score_name;
};

}  // namespace tq
