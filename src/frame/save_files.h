// The character's two save files: the text save file (59 lines) and the
// binary save file (68 floats at fixed byte positions), both written and
// read through one fixed sequence of 127 steps.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "frame/screens.h"

namespace tq {

// One step of the save sequence: a text line or a binary position, and the
// field it holds. `index` picks the spell slot or portal place (0-based).
struct SaveStep {
  int line = 0;      // line of the text save file, 0 for a number
  int position = 0;  // 1-based byte position in the binary save file, 0 for a text
  int index = 0;
  std::string& (*text)(State&, int) = nullptr;
  float& (*number)(State&, int) = nullptr;
};

inline constexpr int kSaveSteps = 127;
extern const std::array<SaveStep, kSaveSteps> kSaveSequence;

// The binary positions of the portal places' wear, places q to b.
inline constexpr std::array<int, 24> kWearPositions = {
    172, 176, 180, 184, 188, 192, 196, 200, 204, 208, 212, 216,
    220, 224, 228, 232, 236, 240, 248, 252, 268, 272, 276, 280};

// A text as it goes into a line of a text file so that read_field gives it
// back as one field: as it is, or inside quotes when it holds a comma or
// would start with a quote (a quoted field cannot hold a quote, so those
// are left out then, as is byte 26, which reads as the end of the file).
std::string file_line(std::string_view text);

// Reads all 127 values from the two save files (files 1 and 2).
void load_game(Game& g);
// Writes the eight new-game values to the binary save file.
void new_game(Game& g);
// Writes both save files in full, shows "game saved!" and pauses.
void save_game(Game& g);

}  // namespace tq
