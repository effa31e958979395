// The spell workshop: the spell type screen (main-screen key "1") and
// building a spell (key "2") into one of the three spell positions.
#include <array>
#include <span>
#include <string_view>

#include "frame/screens.h"

namespace tq {
namespace {

struct SpellType {
  std::string_view key;
  std::string_view code;
  std::string_view name;
  float base_cost;
  std::string_view line;  // as the spell type screen shows it
};

// The keys of the spell type screen, in the order they are tested.
constexpr std::array<SpellType, 7> kSpellTypes{{
    {"1", "hea", "healing", 10, "1 - healing"},
    {"2", "rev", "reviving", 75, "2 - reviving"},
    {"3", "att", "attacking", 25, "3 - attacking"},
    {"4", "poi", "poisoning", 35, "4 - poisoning"},
    {"5", "abs", "absorbing", 35, "5 - absorbing"},
    {"6", "sle", "put to sleep", 25, "6 - put to sleep"},
    {"7", "con", "confusing", 50, "7 - confusing"},
}};

// A tier applies when the power is greater than its threshold; the last
// tier that applies gives the surcharge.
struct PowerTier {
  float threshold;
  float surcharge;
};

constexpr PowerTier kHealTiers[] = {{500, 5},   {750, 10},  {1000, 20}, {1500, 40},
                                    {2500, 50}, {4000, 60}, {5000, 65}, {7000, 70}};
constexpr PowerTier kReviveTiers[] = {{100, 5}, {300, 25}, {500, 35}, {700, 50}};
constexpr PowerTier kPoisonTiers[] = {{80, 5}, {110, 15}, {170, 20}, {300, 35}};
constexpr PowerTier kAbsorbTiers[] = {{80, 5}, {110, 15}, {170, 20}, {300, 35}, {650, 40}};
constexpr PowerTier kSleepTiers[] = {{3, 5}, {7, 10}, {9, 15}, {13, 25}, {17, 35}};

struct PowerRow {
  std::string_view prompt;
  float highest;
  std::span<const PowerTier> tiers;
};

constexpr PowerRow kHealRow{"enter power level (1 - 10000)", 10000, kHealTiers};  // "hea", "att"
constexpr PowerRow kReviveRow{"enter powel level (1 - 1000)", 1000, kReviveTiers};
constexpr PowerRow kPoisonRow{"enter power level (1 - 500)", 500, kPoisonTiers};
constexpr PowerRow kAbsorbRow{"enter power level (1 - 800)", 800, kAbsorbTiers};
constexpr PowerRow kSleepRow{"enter power level (1 - 22)", 22, kSleepTiers};  // "sle", "con"

struct RowChoice {
  std::string_view code;
  const PowerRow* row;
};

// Compared in this order; any other code takes the healing row.
constexpr RowChoice kRowChoices[] = {
    {"sle", &kSleepRow}, {"con", &kSleepRow}, {"abs", &kAbsorbRow}, {"poi", &kPoisonRow}, {"rev", &kReviveRow},
};

const PowerRow& power_row(std::string_view type_code) {
  for (const RowChoice& c : kRowChoices)
    if (type_code == c.code) return *c.row;
  return kHealRow;
}

// The random surcharge for a cost roll of 0, 1, 2 and 3.
constexpr float kRandomSurcharge[] = {0, 5, 5, 10};

float random_surcharge(float roll) {
  for (int r = 0; r < 4; ++r)
    if (roll == static_cast<float>(r)) return kRandomSurcharge[r];
  return 0;
}

bool all_positions_taken(const State& s) {
  for (const SpellSlot& slot : s.spell_slots)
    if (slot.name.empty()) return false;
  return true;
}

void print_positions(Game& g) {
  g.io.print({"choose position"});
  g.io.print({"1 - ", g.s.spell_slots[0].name});
  g.io.print({"2 - ", g.s.spell_slots[1].name});
  g.io.print({"3 - ", g.s.spell_slots[2].name});
}

// The position key "1", "2" or "3" as a slot index; -1 for any other key.
int position_of(std::string_view key) {
  if (key == "1") return 0;
  if (key == "2") return 1;
  if (key == "3") return 2;
  return -1;
}

}  // namespace

Screen spell_type_screen(Game& g) {
  State& s = g.s;
  Platform& io = g.io;
  io.clear_screen();
  io.print({"====choose type============="});
  for (const SpellType& t : kSpellTypes) io.print({t.line});
  io.print({"===", s.spell_draft.type_name, "============="});
  io.print({"----------------------------"});
  io.print({"8 - back to main screen"});
  for (;;) {
    s.key = io.read_key();
    for (const SpellType& t : kSpellTypes) {
      if (s.key == t.key) {
        s.spell_draft.type_code = t.code;
        s.spell_draft.type_name = t.name;
        s.spell_draft.base_cost = t.base_cost;
        return Screen::SpellType;
      }
    }
    if (s.key == "8") return Screen::Main;
  }
}

Screen build_spell(Game& g) {
  State& s = g.s;
  Platform& io = g.io;
  SpellDraft& d = s.spell_draft;

  // The power: asked again on a cleared page while it is above the highest.
  const PowerRow* row = nullptr;
  for (;;) {
    if (all_positions_taken(s)) {
      io.print({"all spell positions are full can't create a new spell"});
      io.pause(3);
      return Screen::Main;
    }
    io.clear_screen();
    row = &power_row(d.type_code);
    d.power = io.input_number(row->prompt);
    if (!(d.power > row->highest)) break;
  }

  d.power_surcharge = 0;
  for (const PowerTier& tier : row->tiers)
    if (d.power > tier.threshold) d.power_surcharge = tier.surcharge;
  d.cost_roll = io.random_roll(4);
  d.random_surcharge = random_surcharge(d.cost_roll);
  d.mp_cost = d.base_cost + d.power_surcharge + d.random_surcharge;

  // The name, until it is confirmed with exactly "y"; the cost stays.
  do {
    io.clear_screen();
    io.print({"the magic power cost for this spell is", printed(d.mp_cost), ":MP ."});
    d.name = io.input_text("enter name for spell");
    d.name_confirm = io.input_text("are you sure you want to name it this (y=yes)");
  } while (d.name_confirm != "y");

  // The position: only a free one ends the workshop.
  for (;;) {
    print_positions(g);
    int slot = -1;
    while (slot < 0) {
      s.key = io.read_key();
      slot = position_of(s.key);
    }
    SpellSlot& target = s.spell_slots[static_cast<std::size_t>(slot)];
    if (!target.name.empty()) {
      io.print({"a spell is already in that position choose another"});
      io.pause(3);
      io.clear_screen();
      continue;
    }
    target.name = d.name;
    target.power = d.power;
    target.type_code = d.type_code;
    target.type_name = d.type_name;
    target.mp_cost = d.mp_cost;
    io.print({"congrats! spell created!"});
    io.pause(3);
    return Screen::Main;
  }
}

}  // namespace tq
