// Fuzz target: any bytes as the two high-score files, a run's score and a
// typed name; the high-score table reads, updates and writes both files,
// shows the table and "n" ends the program. The table is compared with the
// fields and floats of the two files and with the insertion rule, and the
// written files must read back as eight names and eight scores.
#pragma once

#include <array>

#include "fuzz_support.h"
#include "platform/journal.h"

namespace tq::fuzz {

inline constexpr const char* kNamesFile = "high score data save a.dat";
inline constexpr const char* kScoresFile = "high score data save b.dat";

// A name that reads back from a line exactly as it was written.
inline bool plain_name(std::string_view name) {
  if (name.find_first_of(std::string_view(",\"\r\n\x1a", 5)) != std::string_view::npos) return false;
  if (name.empty()) return true;
  auto blank = [](char c) { return c == ' ' || c == '\t'; };
  return !blank(name.front()) && !blank(name.back());
}

// `names`/`scores`: the files' bytes, or nothing for a missing file.
// `typed`: the keys of the name (a "y" would leave for the title screen
// when the score does not qualify, so it is dropped, as is Enter).
inline void high_scores_check(const std::optional<std::string>& names, const std::optional<std::string>& scores,
                              float score, std::string typed) {
  // One folder serves every input (making and removing a folder each time
  // cost a good part of an input); the game, its platform and its records
  // are made anew, and the folder is emptied after the input, whatever its end.
  static test::TempFolder folder;
  struct Emptied {
    const test::TempFolder& folder;
    ~Emptied() {
      std::error_code ec;
      std::filesystem::remove(folder / kNamesFile, ec);
      std::filesystem::remove(folder / kScoresFile, ec);
    }
  } emptied{folder};
  struct Run {
    HeadlessBackend backend;
    Platform io{backend};
    Game game{State{}, io};
    State& s() { return game.s; }
    void run(Screen first) { run_game(game, first); }
    std::string screen() { return backend.screen(); }
  } s{HeadlessBackend(folder.path())};
  if (names) test::write_bytes(folder / kNamesFile, *names);
  if (scores) test::write_bytes(folder / kScoresFile, *scores);
  std::erase_if(typed, [](char c) { return c == '\r' || c == 'y'; });
  s.s().play.score = score;
  s.backend.type(typed + "\rn");
  s.run(Screen::HighScore);

  // What the step reads: eight names ("" for the missing ones, each with
  // error 62) and eight scores (0 past the end of the file).
  std::array<std::string, 8> old_names;
  std::array<std::uint32_t, 8> old_scores{};
  std::size_t missing = 0;
  static const std::string kNone;
  const std::string& names_before = names ? *names : kNone;
  const std::string& scores_before = scores ? *scores : kNone;
  FieldModel model(names_before);
  for (std::size_t r = 0; r < 8; ++r) {
    auto f = model.next();
    if (!f && names) ++missing;
    old_names[r] = f.value_or("");
    old_scores[r] = bits_at(scores_before, 4 * static_cast<std::int64_t>(r + 1));
  }
  for (const ErrorReport& box : s.backend.boxes)
    FUZZ_CHECK(box.number == err::kInputPastEnd, "an error box other than 62: " + std::to_string(box.number));
  FUZZ_CHECK(s.backend.boxes.size() == missing, "expected " + std::to_string(missing) + " error boxes, got " +
                                               std::to_string(s.backend.boxes.size()));

  // The insertion rule: a score above rank 8's enters at the rank below
  // the first one (from rank 8 upwards) that it does not exceed; nothing shifts.
  auto old_score = [&](std::size_t r) { return std::bit_cast<float>(old_scores[r]); };
  const State& st = s.s();
  std::size_t target = 8;  // none
  if (!(score <= old_score(7))) {
    std::size_t i = 8;
    while (i > 0 && score > old_score(i - 1)) --i;
    target = i;  // 0-based rank just below the one not exceeded; 8 only when a NaN is compared
  }
  bool rank8_taken = target == 8 && !(score <= old_score(7)) && st.high_scores[7].name == st.new_high_score_name &&
                     bits_of(st.high_scores[7].score) == bits_of(score);
  for (std::size_t r = 0; r < 8; ++r) {
    const HighScoreEntry& e = st.high_scores[r];
    const std::string rank = "rank " + std::to_string(r + 1) + ": ";
    if (r == target || (r == 7 && rank8_taken)) {
      FUZZ_CHECK(e.name == st.new_high_score_name && bits_of(e.score) == bits_of(score),
            rank + "the new entry is not there: " + shown(e.name) + " " + hex(bits_of(e.score)));
    } else {
      FUZZ_CHECK(e.name == old_names[r], rank + "name " + shown(e.name) + ", expected " + shown(old_names[r]));
      FUZZ_CHECK(bits_of(e.score) == old_scores[r], rank + "score " + hex(bits_of(e.score)) + ", expected " + hex(old_scores[r]));
    }
  }

  // The files written back read as eight whole names and the eight scores.
  const std::string names_after = test::read_bytes(folder / kNamesFile);
  FieldModel back(names_after);
  for (std::size_t r = 0; r < 8; ++r) {
    auto f = back.next();
    FUZZ_CHECK(f.has_value(), "the names file written back has only " + std::to_string(r) + " fields: " + shown(names_after));
    if (plain_name(st.high_scores[r].name))
      FUZZ_CHECK(*f == st.high_scores[r].name, "rank " + std::to_string(r + 1) + " reads back as " + shown(*f) +
                                              ", written " + shown(st.high_scores[r].name));
  }
  FUZZ_CHECK(!back.next(), "the names file written back has more than eight fields: " + shown(names_after));
  FUZZ_CHECK(!std::filesystem::exists(folder / journal_name({kNamesFile, kScoresFile})), "the journal is left behind");
  const std::string scores_after = test::read_bytes(folder / kScoresFile);
  FUZZ_CHECK(scores_after.size() >= 35, "the scores file written back is " + std::to_string(scores_after.size()) + " bytes");
  for (std::size_t r = 0; r < 8; ++r)
    FUZZ_CHECK(bits_at(scores_after, 4 * static_cast<std::int64_t>(r + 1)) == bits_of(st.high_scores[r].score),
          "rank " + std::to_string(r + 1) + " score written back differs");

  // The question follows the table, and long names may wrap its rows.
  int question = 1;
  while (question <= TextPage::kRows - 2 && s.backend.row_trim(question) != "Try again?") ++question;
  FUZZ_CHECK(question <= TextPage::kRows - 2 && s.backend.row_trim(question + 1) == "y - yes" &&
                 s.backend.row_trim(question + 2) == "n - no",
             "the table is not shown: " + shown(s.screen(), 400));
}

// Input: a flags byte (bit 0: a names file exists, bit 1: a scores file
// exists), the run's score (4 bytes), a name length byte and the name's
// keys, a 2-byte length and the names file, then the scores file.
inline int fuzz_high_scores_one(const std::uint8_t* data, std::size_t size) {
  Input in(data, size);
  std::uint8_t flags = in.byte();
  float score = in.f32();
  std::string typed = in.take(in.byte());
  std::string names = in.take(in.u16());
  std::string scores = in.rest();
  high_scores_check((flags & 1) ? std::optional(names) : std::nullopt,
                    (flags & 2) ? std::optional(scores) : std::nullopt, score, typed);
  return 0;
}

}  // namespace tq::fuzz
