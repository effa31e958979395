// A saved character for the frame tests: its records and the two save
// files that hold it, written out from the files' layout.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "frame/state.h"
#include "frame_fixtures.h"

namespace tq::test {

// The wear of places q to b sits at these byte positions.
inline const std::vector<int> kWearAt = {172, 176, 180, 184, 188, 192, 196, 200, 204, 208, 212, 216,
                                         220, 224, 228, 232, 236, 240, 248, 252, 268, 272, 276, 280};

// Every saved field gets a value of its own.
inline void fill_character(State& s) {
  Player& p = s.player;
  p.level = 3;
  p.max_hp = 640;
  p.hp = 610;
  p.max_mp = 200;
  p.mp = 180;
  p.dp = 12;
  p.gold = 4321;
  p.armor = "chain mail";
  p.armor_hp_bonus = 100;
  p.blessings = 17;
  p.ap = 95;
  p.store_demolished = 0;
  p.store_rebuild_count = 42;
  p.status_power = 3;
  p.armor_wear = 9;
  p.status = "poi";
  s.spell_slots[0] = {"fire", "att", "attacking", 50, 25};
  s.spell_slots[1] = {"", "", "", 0, 0};
  s.spell_slots[2] = {"mend", "hea", "healing", 80, 30};
  for (int n = 1; n <= 24; ++n) {
    PortalSlot& slot = s.portal_slots[static_cast<std::size_t>(n - 1)];
    slot.item_name = "item " + std::to_string(n);
    slot.kind_code = "k" + std::to_string(n);
    slot.power = static_cast<float>(1000 + n);
    slot.wear = static_cast<float>(2000 + n);
  }
}

// The 59 lines of the text save file of that character.
inline std::vector<std::string> character_lines() {
  std::vector<std::string> lines = {"chain mail", "fire", "att", "attacking", "", "", "", "mend", "hea", "healing"};
  for (int n = 1; n <= 24; ++n) {
    lines.push_back("item " + std::to_string(n));
    lines.push_back("k" + std::to_string(n));
  }
  lines.push_back("poi");
  return lines;
}

// Its 68 numbers by byte position.
inline std::vector<std::pair<int, float>> character_numbers() {
  std::vector<std::pair<int, float>> v = {
      {4, 3},   {8, 640},  {12, 610}, {16, 200}, {20, 180}, {24, 12},  {28, 100}, {32, 50},   {36, 25},
      {40, 0},  {44, 0},   {48, 80},  {52, 30},  {152, 17}, {156, 95}, {160, 0},  {164, 42},  {168, 3},
      {256, 4321}, {284, 9}};
  for (int n = 1; n <= 24; ++n) {
    v.push_back({52 + 4 * n, static_cast<float>(1000 + n)});
    v.push_back({kWearAt[static_cast<std::size_t>(n - 1)], static_cast<float>(2000 + n)});
  }
  return v;
}

inline std::string character_text_file() { return crlf_lines(character_lines()); }
inline std::string character_binary_file() { return floats_at(287, character_numbers()); }

// Every saved field of `got` equals that of `want`.
inline void expect_same_character(const State& got, const State& want) {
  const Player& a = got.player;
  const Player& b = want.player;
  EXPECT_EQ(a.max_hp, b.max_hp);
  EXPECT_EQ(a.max_mp, b.max_mp);
  EXPECT_EQ(a.level, b.level);
  EXPECT_EQ(a.ap, b.ap);
  EXPECT_EQ(a.hp, b.hp);
  EXPECT_EQ(a.mp, b.mp);
  EXPECT_EQ(a.dp, b.dp);
  EXPECT_EQ(a.gold, b.gold);
  EXPECT_EQ(a.armor, b.armor);
  EXPECT_EQ(a.armor_hp_bonus, b.armor_hp_bonus);
  EXPECT_EQ(a.blessings, b.blessings);
  EXPECT_EQ(a.store_demolished, b.store_demolished);
  EXPECT_EQ(a.store_rebuild_count, b.store_rebuild_count);
  EXPECT_EQ(a.status_power, b.status_power);
  EXPECT_EQ(a.armor_wear, b.armor_wear);
  EXPECT_EQ(a.status, b.status);
  for (std::size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE("spell slot " + std::to_string(i + 1));
    EXPECT_EQ(got.spell_slots[i].name, want.spell_slots[i].name);
    EXPECT_EQ(got.spell_slots[i].type_code, want.spell_slots[i].type_code);
    EXPECT_EQ(got.spell_slots[i].type_name, want.spell_slots[i].type_name);
    EXPECT_EQ(got.spell_slots[i].power, want.spell_slots[i].power);
    EXPECT_EQ(got.spell_slots[i].mp_cost, want.spell_slots[i].mp_cost);
  }
  for (std::size_t i = 0; i < 24; ++i) {
    SCOPED_TRACE(std::string("portal place ") + kPlaceKeys[i]);
    EXPECT_EQ(got.portal_slots[i].item_name, want.portal_slots[i].item_name);
    EXPECT_EQ(got.portal_slots[i].kind_code, want.portal_slots[i].kind_code);
    EXPECT_EQ(got.portal_slots[i].power, want.portal_slots[i].power);
    EXPECT_EQ(got.portal_slots[i].wear, want.portal_slots[i].wear);
  }
}

}  // namespace tq::test
