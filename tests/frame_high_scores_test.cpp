#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frame_fixtures.h"
#include "platform/number_text.h"
#include "support.h"

namespace tq {
namespace {

using test::crlf_lines;
using test::floats_at;
using test::folder_listing;
using test::read_bytes;
using test::Session;
using test::write_bytes;

const std::string kNamesFile = "high score data save a.dat";
const std::string kScoresFile = "high score data save b.dat";

struct Table {
  std::vector<std::string> names;
  std::vector<float> scores;
};

std::string scores_bytes(const std::vector<float>& scores) {
  std::vector<std::pair<int, float>> at;
  for (std::size_t r = 0; r < scores.size(); ++r) at.push_back({4 * static_cast<int>(r + 1), scores[r]});
  return floats_at(3, at);
}

void write_table(Session& s, const Table& t) {
  write_bytes(s.folder / kNamesFile, crlf_lines(t.names));
  write_bytes(s.folder / kScoresFile, scores_bytes(t.scores));
}

// Both files hold exactly the table, as the write-back leaves them.
void expect_files(Session& s, const Table& t) {
  EXPECT_EQ(read_bytes(s.folder / kNamesFile), crlf_lines(t.names));
  EXPECT_EQ(read_bytes(s.folder / kScoresFile), scores_bytes(t.scores));
  EXPECT_EQ(folder_listing(s.folder.path()), (std::vector<std::string>{kNamesFile, kScoresFile}));
}

const std::vector<std::string> kLabels = {"1st:", "2nd:", "3rd:", "4th:", "5th:", "6th:", "7th:", "8th:"};

void expect_table_screen(Session& s, const Table& t) {
  EXPECT_EQ(s.row(1), "===========HIGH SCORES==============================");
  for (std::size_t r = 0; r < 8; ++r)
    EXPECT_EQ(s.row(static_cast<int>(r) + 2), kLabels[r] + t.names[r] + " |Score:" + number_text(t.scores[r]))
        << "rank " << r + 1;
  EXPECT_EQ(s.row(10), std::string(52, '='));
  EXPECT_EQ(s.row(11), "Try again?");
  EXPECT_EQ(s.row(12), "y - yes");
  EXPECT_EQ(s.row(13), "n - no");
  EXPECT_EQ(s.row(14), "");
}

const Table kEmpty = {std::vector<std::string>(8, ""), std::vector<float>(8, 0)};

TEST(FrameHighScores, FirstVisitInAnEmptyFolderWithoutAScore) {
  Session s;
  s.run(Screen::HighScore);  // ends at the "Try again?" wait
  expect_table_screen(s, kEmpty);
  EXPECT_EQ(s.row(2), "1st: |Score: 0");
  EXPECT_EQ(read_bytes(s.folder / kNamesFile), crlf_lines(std::vector<std::string>(8, "")));
  EXPECT_EQ(read_bytes(s.folder / kScoresFile), std::string(35, '\0'));
  EXPECT_TRUE(s.backend.boxes.empty());
}

TEST(FrameHighScores, FirstVisitInAnEmptyFolderWithAScore) {
  Session s;
  s.s().play.score = 500;
  s.backend.type("Bob\r");
  s.run(Screen::HighScore);
  Table want = kEmpty;
  want.names[0] = "Bob";
  want.scores[0] = 500;
  expect_table_screen(s, want);
  expect_files(s, want);
  EXPECT_EQ(s.s().new_high_score_name, "Bob");
  EXPECT_EQ(s.s().high_scores[0].score, 500);
}

TEST(FrameHighScores, OnlyTheNamesFileDecidesTheCreation) {
  Session s;
  write_bytes(s.folder / kScoresFile, scores_bytes({400, 300}));
  s.run(Screen::HighScore);
  Table want = kEmpty;
  want.scores[0] = 400;
  want.scores[1] = 300;
  expect_table_screen(s, want);
  expect_files(s, want);
}

const Table kFull = {{"A", "B", "C", "D", "E", "F", "G", "H"}, {900, 800, 700, 600, 500, 400, 300, 200}};

struct EntryCase {
  float score;
  bool announced;
  int rank;  // the rank overwritten, 0 when the score does not qualify
};

TEST(FrameHighScores, EntryOverwritesTheRankBelowTheFirstNotExceeded) {
  const std::vector<EntryCase> cases = {
      {650, false, 4}, {1000, true, 1}, {900, false, 2}, {901, true, 1},
      {201, false, 8}, {200, false, 0}, {0, false, 0},   {800, false, 3},
  };
  for (const EntryCase& c : cases) {
    SCOPED_TRACE(c.score);
    Table want = kFull;
    if (c.rank) {
      want.names[static_cast<std::size_t>(c.rank - 1)] = "Zed";
      want.scores[static_cast<std::size_t>(c.rank - 1)] = c.score;
    }

    // A visit that ends at the name prompt leaves both files as they were.
    Session ended;
    write_table(ended, kFull);
    ended.s().play.score = c.score;
    ended.run(Screen::HighScore);
    if (c.rank) {
      EXPECT_EQ(ended.row(1), c.announced ? "new high score!!" : "enter your name?");
      EXPECT_EQ(ended.row(2), c.announced ? "enter your name?" : "");
      expect_files(ended, kFull);
    } else {
      expect_table_screen(ended, kFull);  // no name asked: straight to the table
    }

    Session done;
    write_table(done, kFull);
    done.s().play.score = c.score;
    done.backend.type("Zed\r");
    done.run(Screen::HighScore);
    expect_table_screen(done, want);
    expect_files(done, want);
    EXPECT_EQ(done.s().play.score, c.score);
  }
}

TEST(FrameHighScores, NamesFileWithFewerThanEightLines) {
  Session s;
  write_bytes(s.folder / kNamesFile, crlf_lines({"A", "B", "C"}));
  write_bytes(s.folder / kScoresFile, scores_bytes({30, 20, 10}));
  s.run(Screen::HighScore);
  ASSERT_EQ(s.backend.boxes.size(), 5u);
  for (const ErrorReport& box : s.backend.boxes) EXPECT_EQ(box.number, 62);
  expect_files(s, {{"A", "B", "C", "", "", "", "", ""}, {30, 20, 10, 0, 0, 0, 0, 0}});
}

TEST(FrameHighScores, NamesWithACommaOrBlanksReadBackWhole) {
  Session s;
  write_table(s, kEmpty);
  s.s().play.score = 500;
  s.backend.type("\"Smith, J\"\r");
  s.run(Screen::HighScore);
  EXPECT_EQ(s.row(2), "1st:Smith, J |Score: 500");
  EXPECT_EQ(read_bytes(s.folder / kNamesFile), crlf_lines({"\"Smith, J\"", "", "", "", "", "", "", ""}));

  Session t;
  write_bytes(t.folder / kNamesFile, read_bytes(s.folder / kNamesFile));
  write_bytes(t.folder / kScoresFile, read_bytes(s.folder / kScoresFile));
  t.s().play.score = 400;
  t.backend.type("  Al  \r");
  t.run(Screen::HighScore);
  EXPECT_EQ(t.row(2), "1st:Smith, J |Score: 500");
  EXPECT_EQ(t.row(3), "2nd:  Al   |Score: 400");  // shown as typed on this visit
  EXPECT_EQ(read_bytes(t.folder / kNamesFile), crlf_lines({"\"Smith, J\"", "  Al  ", "", "", "", "", "", ""}));

  Session u;
  write_bytes(u.folder / kNamesFile, read_bytes(t.folder / kNamesFile));
  write_bytes(u.folder / kScoresFile, read_bytes(t.folder / kScoresFile));
  u.run(Screen::HighScore);
  EXPECT_EQ(u.row(2), "1st:Smith, J |Score: 500");
  EXPECT_EQ(u.row(3), "2nd:Al |Score: 400");  // the blanks are not read back
  EXPECT_TRUE(u.backend.boxes.empty());
}

struct LongName {
  std::size_t length;
  std::vector<std::string> rows;  // rows 2 on, for a name of that many "x"
};

TEST(FrameHighScores, LongNamesAndTheFitRule) {
  auto x = [](std::size_t n) { return std::string(n, 'x'); };
  const std::vector<LongName> cases = {
      {63, {"1st:" + x(63) + " |Score: 500", "2nd: |Score: 0"}},
      {64, {"1st:" + x(64) + " |Score:", " 500", "2nd: |Score: 0"}},
      {68, {"1st:" + x(68) + " |Score:", " 500", "2nd: |Score: 0"}},
      {69, {"1st:" + x(69), " |Score: 500", "2nd: |Score: 0"}},
      {76, {"1st:" + x(76), " |Score: 500", "2nd: |Score: 0"}},
      {77, {"1st:", x(77), " |Score: 500", "2nd: |Score: 0"}},
      {80, {"1st:", x(80), " |Score: 500", "2nd: |Score: 0"}},
      {81, {"1st:", x(80), "x |Score: 500", "2nd: |Score: 0"}},
  };
  for (const LongName& c : cases) {
    SCOPED_TRACE(c.length);
    Session s;
    Table t = kEmpty;
    t.names[0] = x(c.length);
    t.scores[0] = 500;
    write_table(s, t);
    s.run(Screen::HighScore);
    for (std::size_t i = 0; i < c.rows.size(); ++i) EXPECT_EQ(s.row(static_cast<int>(i) + 2), c.rows[i]);
  }
}

TEST(FrameHighScores, TryAgainKeys) {
  Session s;
  write_table(s, kFull);
  s.s().play.score = 150;  // below rank 8: no name asked
  s.s().play.win_streak = 3;
  s.backend.type("YNq y");
  EXPECT_EQ(s.step(Screen::HighScore), Screen::Title);
  EXPECT_EQ(s.s().key, "y");
  EXPECT_EQ(s.s().play.score, 0);
  EXPECT_EQ(s.s().play.win_streak, 3);

  Session u;
  u.backend.type("YNn y");
  u.run(Screen::HighScore);
  EXPECT_TRUE(u.backend.console().end_requested());
  EXPECT_FALSE(u.backend.script_done());  // "n" ended the program before " y" was read
  EXPECT_EQ(u.row(11), "Try again?");
}

// A scores file that cannot be opened (a folder of that name): its reads
// fail, and after Yes each score keeps the value it had (here those of an
// earlier visit to the table).
TEST(FrameHighScores, ScoresThatCannotBeReadKeepTheirValues) {
  Session s;
  write_bytes(s.folder / kNamesFile, crlf_lines(kFull.names));
  std::filesystem::create_directory(s.folder / kScoresFile);
  for (std::size_t r = 0; r < 8; ++r) s.s().high_scores[r] = {"old", kFull.scores[r]};
  s.s().play.score = 0;
  s.run(Screen::HighScore);
  ASSERT_FALSE(s.backend.boxes.empty());
  EXPECT_EQ(s.backend.boxes[0].number, 75);
  for (std::size_t i = 1; i <= 8; ++i) EXPECT_EQ(s.backend.boxes[i].number, 52) << "read " << i;
  expect_table_screen(s, kFull);
  for (std::size_t r = 0; r < 8; ++r) EXPECT_EQ(s.s().high_scores[r].score, kFull.scores[r]);
}

}  // namespace
}  // namespace tq
