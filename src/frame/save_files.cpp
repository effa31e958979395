/*
 * Maps every saved field of State to a place in the two save files and moves values in either
 * direction. build_sequence fixes 127 steps at compile time, and each step holds an accessor that
 * returns a reference into State. load_game and save_game both walk that one list, so a step added
 * there is read and written alike. Text steps go to the text file strictly in list order, and
 * number steps go to fixed byte positions in the binary file. new_game is separate and writes only
 * eight numbers.
 */
#include "frame/save_files.h"

namespace tq {

namespace {

template <float Player::*F>
float& player_number(State& s, int) { return s.player.*F; }
template <std::string Player::*F>
std::string& player_text(State& s, int) { return s.player.*F; }
template <float SpellSlot::*F>
float& spell_number(State& s, int i) { return s.spell_slots[static_cast<std::size_t>(i)].*F; }
template <std::string SpellSlot::*F>
std::string& spell_text(State& s, int i) { return s.spell_slots[static_cast<std::size_t>(i)].*F; }
template <float PortalSlot::*F>
float& place_number(State& s, int i) { return s.portal_slots[static_cast<std::size_t>(i)].*F; }
template <std::string PortalSlot::*F>
std::string& place_text(State& s, int i) { return s.portal_slots[static_cast<std::size_t>(i)].*F; }

using NumberField = float& (*)(State&, int);
using TextField = std::string& (*)(State&, int);

// Text steps come out in line order 1 to 59 because both files are read and written sequentially;
// the line field only records that order. The 127 steps split into 68 numbers and 59 texts.
constexpr std::array<SaveStep, kSaveSteps> build_sequence() {
  std::array<SaveStep, kSaveSteps> seq{};
  std::size_t n = 0;
  auto number = [&](int position, NumberField f, int index) { seq[n++] = SaveStep{0, position, index, nullptr, f}; };
  auto text = [&](int line, TextField f, int index) { seq[n++] = SaveStep{line, 0, index, f, nullptr}; };

  number(4, &player_number<&Player::level>, 0);
  number(8, &player_number<&Player::max_hp>, 0);
  number(12, &player_number<&Player::hp>, 0);
  number(16, &player_number<&Player::max_mp>, 0);
  number(20, &player_number<&Player::mp>, 0);
  number(24, &player_number<&Player::dp>, 0);
  number(256, &player_number<&Player::gold>, 0);
  text(1, &player_text<&Player::armor>, 0);
  number(28, &player_number<&Player::armor_hp_bonus>, 0);
  for (int i = 0; i < 3; ++i) {
    text(2 + 3 * i, &spell_text<&SpellSlot::name>, i);
    text(3 + 3 * i, &spell_text<&SpellSlot::type_code>, i);
    text(4 + 3 * i, &spell_text<&SpellSlot::type_name>, i);
    // Slot i keeps power at 32+8i and cost at 36+8i, e.g. i=2 puts power at 48 and cost at 52.
    number(32 + 8 * i, &spell_number<&SpellSlot::power>, i);
    number(36 + 8 * i, &spell_number<&SpellSlot::mp_cost>, i);
  }
  for (int place = 1; place <= 24; ++place) {
    text(9 + 2 * place, &place_text<&PortalSlot::item_name>, place - 1);
    text(10 + 2 * place, &place_text<&PortalSlot::kind_code>, place - 1);
    // Place p keeps its power at 52+4p, from 56 for q (p=1) to 148 for b (p=24).
    number(52 + 4 * place, &place_number<&PortalSlot::power>, place - 1);
  }
  number(152, &player_number<&Player::blessings>, 0);
  number(156, &player_number<&Player::ap>, 0);
  number(160, &player_number<&Player::store_demolished>, 0);
  number(164, &player_number<&Player::store_rebuild_count>, 0);
  number(168, &player_number<&Player::status_power>, 0);
  for (int i = 0; i < 24; ++i) number(kWearPositions[static_cast<std::size_t>(i)], &place_number<&PortalSlot::wear>, i);
  number(284, &player_number<&Player::armor_wear>, 0);
  text(59, &player_text<&Player::status>, 0);

  // kSaveSequence is constinit, so reaching this throw fails the build; the number of calls above
  // must equal kSaveSteps.
  if (n != seq.size()) throw "the save sequence has 127 steps";
  return seq;
}

constexpr int kTextFile = 1;
constexpr int kBinaryFile = 2;

}  // namespace

constinit const std::array<SaveStep, kSaveSteps> kSaveSequence = build_sequence();

// Carriage returns and line feeds also force quotes, and a quote after leading spaces still counts
// as opening: ` "x` becomes `" x"`.
std::string file_line(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t");
  const bool opens_quote = first != std::string_view::npos && text[first] == '"';
  if (!opens_quote && text.find_first_of(",\r\n\x1a") == std::string_view::npos) return std::string(text);
  std::string line = "\"";
  for (char c : text)
    if (c != '"' && c != '\x1a') line += c;  // byte 26 would end the file
  line += '"';
  return line;
}

// Each step reads into the reference its accessor returns, so State fields take the file values in
// list order; fields not in the list are left unchanged.
void load_game(Game& g) {
  State& s = g.s;
  g.io.open_file(s.save_files.text_file, FileMode::Read, kTextFile);
  g.io.open_file(s.save_files.binary_file, FileMode::Positional, kBinaryFile);
  for (const SaveStep& step : kSaveSequence) {
    if (step.text)
      step.text(s, step.index) = g.io.read_field(kTextFile);
    else
      g.io.read_float_at(kBinaryFile, step.position, step.number(s, step.index));
  }
  g.io.close_file(kTextFile);
  g.io.close_file(kBinaryFile);
}

// Only the binary file is written, so no text file exists yet and title_screen keeps choosing a
// new game for this name until a save. hp and mp start full at 500 and 150, and all other fields
// keep their values.
void new_game(Game& g) {
  State& s = g.s;
  Player& p = s.player;
  g.io.open_file(s.save_files.binary_file, FileMode::Positional, kBinaryFile);
  p.max_hp = 500;
  p.max_mp = 150;
  p.level = 0;
  p.ap = 80;
  p.hp = p.max_hp;
  p.mp = p.max_mp;
  p.dp = 0;
  p.gold = 900;
  g.io.write_float_at(kBinaryFile, 4, p.level);
  g.io.write_float_at(kBinaryFile, 8, p.max_hp);
  g.io.write_float_at(kBinaryFile, 12, p.hp);
  g.io.write_float_at(kBinaryFile, 16, p.max_mp);
  g.io.write_float_at(kBinaryFile, 20, p.mp);
  g.io.write_float_at(kBinaryFile, 24, p.dp);
  g.io.write_float_at(kBinaryFile, 156, p.ap);
  g.io.write_float_at(kBinaryFile, 256, p.gold);
  g.io.close_file(kBinaryFile);
}

// Both files are opened inside one batch and closed before commit_file_batch. The message appears
// only after the commit call returns.
void save_game(Game& g) {
  State& s = g.s;
  // Both files reach the folder together, or the old pair stays.
  g.io.begin_file_batch();
  g.io.open_file(s.save_files.text_file, FileMode::Write, kTextFile);
  g.io.open_file(s.save_files.binary_file, FileMode::Positional, kBinaryFile);
  for (const SaveStep& step : kSaveSequence) {
    if (step.text)
      g.io.write_line(kTextFile, file_line(step.text(s, step.index)));
    else
      g.io.write_float_at(kBinaryFile, step.position, step.number(s, step.index));
  }
  g.io.close_file(kTextFile);
  g.io.close_file(kBinaryFile);
  g.io.commit_file_batch();
  g.io.print({"game saved!"});
  g.io.pause(3);
}

}  // namespace tq
