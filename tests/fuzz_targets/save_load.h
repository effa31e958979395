// Fuzz target: any bytes as the two save files of the player "x", loaded
// through the title screen; the main screen (or the stats screen) is then
// drawn and the program ends. The loaded records are compared with the
// fields and floats of the two files.
#pragma once

#include <array>

#include "fuzz_support.h"

namespace tq::fuzz {

inline constexpr int kSaveTextLines = 59;

// Loads `text` and `binary` (no binary save file when empty optional) as
// the player "x"; with `stats` the stats screen is opened after the load.
inline void save_load_check(const std::string& text, const std::optional<std::string>& binary, bool stats) {
  test::Session s;
  test::write_bytes(s.folder / "x qmk save a.dat", text);
  if (binary) test::write_bytes(s.folder / "x qmk save b.dat", *binary);
  s.backend.type(stats ? "x\r7" : "x\r");
  s.run(Screen::Title);

  // Every missing text field is one error 62, and nothing else fails.
  FieldModel model(text);
  std::vector<std::string> fields;
  for (int i = 0; i < kSaveTextLines; ++i)
    if (auto f = model.next()) fields.push_back(*f);
  const std::size_t missing = kSaveTextLines - fields.size();
  fields.resize(kSaveTextLines);
  for (const ErrorReport& box : s.backend.boxes)
    FUZZ_CHECK(box.number == err::kInputPastEnd, "an error box other than 62: " + std::to_string(box.number));
  FUZZ_CHECK(s.backend.boxes.size() == missing, "expected " + std::to_string(missing) + " error boxes, got " +
                                               std::to_string(s.backend.boxes.size()));

  const State& st = s.s();
  FUZZ_CHECK(st.play.player_name == "x" && st.play.continues == 12.0f, "the title screen did not run");

  auto text_is = [&](const std::string& got, int line, const char* what) {
    const std::string& want = fields[static_cast<std::size_t>(line - 1)];
    FUZZ_CHECK(got == want, std::string(what) + " (text line " + std::to_string(line) + "): got " + shown(got) +
                           ", expected " + shown(want));
  };
  const std::string bin = binary.value_or("");
  auto number_is = [&](float got, std::int64_t position, const char* what) {
    FUZZ_CHECK(bits_of(got) == bits_at(bin, position), std::string(what) + " (binary " + std::to_string(position) +
                                                      "): got " + hex(bits_of(got)) + ", expected " +
                                                      hex(bits_at(bin, position)));
  };

  const Player& p = st.player;
  number_is(p.level, 4, "level");
  number_is(p.max_hp, 8, "max_hp");
  number_is(p.hp, 12, "hp");
  number_is(p.max_mp, 16, "max_mp");
  number_is(p.mp, 20, "mp");
  number_is(p.dp, 24, "dp");
  number_is(p.gold, 256, "gold");
  text_is(p.armor, 1, "armor");
  number_is(p.armor_hp_bonus, 28, "armor_hp_bonus");
  for (int k = 0; k < 3; ++k) {
    const SpellSlot& slot = st.spell_slots[static_cast<std::size_t>(k)];
    text_is(slot.name, 2 + 3 * k, "spell name");
    text_is(slot.type_code, 3 + 3 * k, "spell type_code");
    text_is(slot.type_name, 4 + 3 * k, "spell type_name");
    number_is(slot.power, 32 + 8 * k, "spell power");
    number_is(slot.mp_cost, 36 + 8 * k, "spell mp_cost");
  }
  static constexpr std::array<std::int64_t, 24> kWear{172, 176, 180, 184, 188, 192, 196, 200, 204, 208, 212, 216,
                                                      220, 224, 228, 232, 236, 240, 248, 252, 268, 272, 276, 280};
  for (int n = 1; n <= 24; ++n) {
    const PortalSlot& place = st.portal_slots[static_cast<std::size_t>(n - 1)];
    text_is(place.item_name, 9 + 2 * n, "portal item_name");
    text_is(place.kind_code, 10 + 2 * n, "portal kind_code");
    number_is(place.power, 52 + 4 * n, "portal power");
    number_is(place.wear, kWear[static_cast<std::size_t>(n - 1)], "portal wear");
  }
  number_is(p.blessings, 152, "blessings");
  number_is(p.ap, 156, "ap");
  // The main screen counts the rebuild of a blown-up shop on every draw.
  if (bits_at(bin, 160) != bits_of(1.0f)) {
    number_is(p.store_demolished, 160, "store_demolished");
    number_is(p.store_rebuild_count, 164, "store_rebuild_count");
  }
  number_is(p.status_power, 168, "status_power");
  number_is(p.armor_wear, 284, "armor_wear");
  text_is(p.status, 59, "status");

  // Loading changes neither file; a missing binary save file is left behind empty.
  FUZZ_CHECK(test::read_bytes(s.folder / "x qmk save a.dat") == text, "loading changed the text save file");
  FUZZ_CHECK(std::filesystem::exists(s.folder / "x qmk save b.dat"), "no binary save file after loading");
  FUZZ_CHECK(test::read_bytes(s.folder / "x qmk save b.dat") == bin, "loading changed the binary save file");

  // The screen's last line (long texts may have scrolled the first ones away).
  const std::string last = stats ? "press any key to continue" : "0 - end game and go to scoreboard";
  FUZZ_CHECK(s.screen().find(last) != std::string::npos, "the screen is not shown: " + shown(s.screen(), 400));
}

// Input: a flags byte (bit 0: a binary save file exists, bit 1: open the
// stats screen), a 2-byte length and that many bytes of the text save
// file, then the binary save file.
inline int fuzz_save_load_one(const std::uint8_t* data, std::size_t size) {
  Input in(data, size);
  std::uint8_t flags = in.byte();
  std::string text = in.take(in.u16());
  std::string binary = in.rest();
  save_load_check(text, (flags & 1) ? std::optional(binary) : std::nullopt, (flags & 2) != 0);
  return 0;
}

}  // namespace tq::fuzz
