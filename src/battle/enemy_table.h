// The demons of hell: the kind table, the statistics of every kind on
// layers 1 to 4, the spells with their power ranges and costs, and satan.
#pragma once

#include <string_view>

namespace tq {

// A range a-b of whole numbers, drawn as random_roll(b + 1) with every value
// below a rejected.
struct Range {
  float low;
  float high;
};

enum class SpellKind {
  Pick,  // ghost, elf, psyro, brain: a spell picked from a list, drawn anew after each cast
  One,   // dragon, spirit, serpent, leech, slime
  None,  // orc, skeleton: no spell, mp 0
};

struct KindRow {
  std::string_view name;
  std::string_view body;
  SpellKind spell;
  int picks;  // the N of random_roll(N) for a picking kind
};

// hp / mp / ap of one kind on one layer (mp unused for a kind without a spell).
struct StatRow {
  Range hp;
  Range mp;
  Range ap;
};

struct SpellRow {
  int kind;
  int pick;  // 0 for a kind with one spell
  std::string_view name;
  std::string_view type_code;
  Range power[4];  // layers 1 to 4
  float cost[4];
};

inline constexpr int kKinds = 11;
inline constexpr int kSpawnLayers = 4;  // layer 5 is satan's

// The row of `kind` (0 to 10).
const KindRow& kind_row(int kind);
// The statistics of `kind` on `layer` (1 to 4).
const StatRow& stat_row(int kind, int layer);
// The spell of `kind` chosen by `pick` (0 for a kind with one spell);
// nullptr for a kind without one.
const SpellRow* spell_row(int kind, int pick);

// Satan, always on layer 5: fixed values, no draw, no spell re-draw.
struct SatanValues {
  std::string_view body = "bod";
  std::string_view name = "satan";
  float hp = 35500;
  float mp = 1200;
  float ap = 2000;
  std::string_view spell_name = "hell";
  float spell_power = 800;
  std::string_view spell_type_code = "poi";
  float spell_mp_cost = 100;
};
inline constexpr SatanValues kSatan{};

}  // namespace tq
