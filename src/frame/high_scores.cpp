// The shared high-score table: eight names in one file, eight scores in
// another, a new entry for a score that beats rank 8, then "Try again?".
#include <array>
#include <string_view>

#include "frame/save_files.h"
#include "frame/screens.h"

namespace tq {

namespace {

const std::string kNamesFile = "high score data save a.dat";
const std::string kScoresFile = "high score data save b.dat";
constexpr int kNames = 1;
constexpr int kScores = 2;
constexpr int kRanks = 8;

// Rank r's score sits at byte position 4 x r.
constexpr int score_position(int rank) { return 4 * rank; }

constexpr std::array<std::string_view, kRanks> kRankLabels = {"1st:", "2nd:", "3rd:", "4th:",
                                                             "5th:", "6th:", "7th:", "8th:"};

HighScoreEntry& rank(State& s, int r) { return s.high_scores[static_cast<std::size_t>(r - 1)]; }

void create_files(Game& g) {
  // Made whole or not at all, as the write-back below.
  g.io.begin_file_batch();
  g.io.open_file(kNamesFile, FileMode::Write, kNames);
  g.io.open_file(kScoresFile, FileMode::Positional, kScores);
  for (int r = 1; r <= kRanks; ++r) g.io.write_line(kNames, "");
  g.io.close_file(kNames);
  g.io.close_file(kScores);
  g.io.commit_file_batch();
}

void read_table(Game& g) {
  g.io.open_file(kNamesFile, FileMode::Read, kNames);
  g.io.open_file(kScoresFile, FileMode::Positional, kScores);
  for (int r = 1; r <= kRanks; ++r) rank(g.s, r).name = g.io.read_field(kNames);
  g.io.close_file(kNames);
  for (int r = 1; r <= kRanks; ++r) g.io.read_float_at(kScores, score_position(r), rank(g.s, r).score);
  g.io.close_file(kScores);
}

// The rank below the first one (from rank 8 upwards) that the score does
// not exceed takes the new entry; nothing shifts.
void insert_score(State& s) {
  int r = kRanks;
  while (r >= 1 && s.play.score > rank(s, r).score) --r;
  HighScoreEntry& place = rank(s, r + 1);
  place.name = s.new_high_score_name;
  place.score = s.play.score;
}

void write_table(Game& g) {
  for (int r = 1; r <= kRanks; ++r) g.io.write_line(kNames, file_line(rank(g.s, r).name));
  g.io.close_file(kNames);
  for (int r = 1; r <= kRanks; ++r) g.io.write_float_at(kScores, score_position(r), rank(g.s, r).score);
  g.io.close_file(kScores);
}

void draw_table(Game& g) {
  g.io.clear_screen();
  g.io.print({"===========HIGH SCORES=============================="});
  for (int r = 1; r <= kRanks; ++r) {
    const HighScoreEntry& e = rank(g.s, r);
    g.io.print({kRankLabels[static_cast<std::size_t>(r - 1)], e.name, " |Score:", printed(e.score)});
  }
  g.io.print({"===================================================="});
  g.io.print({"Try again?"});
  g.io.print({"y - yes"});
  g.io.print({"n - no"});
}

}  // namespace

Screen high_score_table(Game& g) {
  State& s = g.s;
  g.io.file_pair(kNamesFile, kScoresFile);
  g.io.clear_screen();
  if (!g.io.file_exists(kNamesFile)) create_files(g);
  read_table(g);

  // The write-back reaches the folder only when it is complete: a visit
  // that ends at the name prompt leaves both files as they were.
  g.io.begin_file_batch();
  g.io.open_file(kNamesFile, FileMode::Write, kNames);
  g.io.open_file(kScoresFile, FileMode::Positional, kScores);
  if (s.play.score > rank(s, 1).score) g.io.print({"new high score!!"});
  if (s.play.score > rank(s, kRanks).score) {
    s.new_high_score_name = g.io.input_text("enter your name");
    insert_score(s);
  }
  write_table(g);
  g.io.commit_file_batch();

  draw_table(g);
  for (;;) {
    s.key = g.io.read_key();
    if (s.key == "y") {
      s.play.score = 0;
      return Screen::Title;
    }
    if (s.key == "n") g.io.stop_program();
  }
}

}  // namespace tq
