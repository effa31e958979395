// The save and the high-score table under faults: the process killed at
// every file step of a save and of a write-back, and hostile entries (a
// FIFO, a folder, symbolic links) in place of the game's four files.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "crash_support.h"
#include "frame_character.h"
#include "frame_fixtures.h"
#include "support.h"

namespace tq {
namespace {

using test::character_binary_file;
using test::character_text_file;
using test::crlf_lines;
using test::Ending;
using test::fill_character;
using test::floats_at;
using test::folder_listing;
using test::leftovers;
using test::read_bytes;
using test::Refusal;
using test::RefuseAt;
using test::run_killed_at;
using test::TempFolder;
using test::write_bytes;

const std::string kText = "Bob qmk save a.dat";
const std::string kBinary = "Bob qmk save b.dat";
const std::string kNames = "high score data save a.dat";
const std::string kScores = "high score data save b.dat";

// The game on the headless backend in a given folder, as one start of the
// program.
struct Start {
  explicit Start(const std::filesystem::path& folder) : backend(folder) {}
  HeadlessBackend backend;
  Platform io{backend};
  Game game{State{}, io};
};

std::optional<std::string> file_in(const std::filesystem::path& dir, const std::string& name) {
  if (!std::filesystem::exists(dir / name)) return std::nullopt;
  return read_bytes(dir / name);
}

using Files = std::pair<std::optional<std::string>, std::optional<std::string>>;

// Runs `work` killed at each of its file steps in turn; after each kill the
// program starts again in that folder, and the pair must be one of `whole`.
template <class Prepare, class Work>
void kill_at_every_step(const std::string& a, const std::string& b, Prepare prepare, Work work,
                        const std::vector<Files>& whole) {
  std::set<std::size_t> seen;
  for (int step = 1;; ++step) {
    TempFolder dir(test::kInMemory);
    prepare(dir.path());
    const Ending ending = run_killed_at(step, [&] {
      Start start(dir.path());
      work(start);
    });
    test::start_again(dir.path(), a, b);
    const Files now = {file_in(dir.path(), a), file_in(dir.path(), b)};
    bool known = false;
    for (std::size_t i = 0; i < whole.size(); ++i)
      if (now == whole[i]) {
        known = true;
        seen.insert(i);
      }
    EXPECT_TRUE(known) << "killed at step " << step << ": a mixed or cut pair";
    EXPECT_EQ(leftovers(dir.path()), std::vector<std::string>{}) << "killed at step " << step;
    if (ending == Ending::Finished) {
      std::printf("%s: killed at each of %d file steps\n", ::testing::UnitTest::GetInstance()->current_test_info()->name(),
                  step - 1);
      break;
    }
  }
  EXPECT_EQ(seen.size(), whole.size()) << "some whole state was never seen: the kills missed a step";
}

// Runs `work` with each of its file steps (an opening, a write, a sync, a
// removal, a lock, ...) refused in turn, once and for good. Right after
// (unless a journal stands, left for the next access), and after the next
// access to the pair, the pair must be one of `whole` with nothing of ours
// left over then; a run that showed no error box must have put the last of
// `whole` in place.
template <class Prepare, class Work>
void refuse_at_every_step(const std::string& a, const std::string& b, Prepare prepare, Work work,
                          const std::vector<Files>& whole) {
  auto is_whole = [&](const Files& f) { return std::find(whole.begin(), whole.end(), f) != whole.end(); };
  std::set<Files> seen;
  for (Refusal how : {Refusal::Once, Refusal::Stays}) {
    for (int at = 1;; ++at) {
      TempFolder dir(test::kInMemory);
      prepare(dir.path());
      RefuseAt refusal(at, how);
      bool boxes = false;
      {
        Start start(dir.path());
        work(start);
        boxes = !start.backend.boxes.empty();
      }
      const std::string where = std::string(how == Refusal::Once ? "refused once: " : "refused for good: ") +
                                std::to_string(at) + " " + refusal.what();
      if (leftovers(dir.path()).empty()) {
        EXPECT_TRUE(is_whole({file_in(dir.path(), a), file_in(dir.path(), b)})) << where << ": a mixed pair";
      }
      const bool decided = test::whole_journal(dir.path(), {a, b});
      refusal.next_start();
      test::start_again(dir.path(), a, b);
      const Files now = {file_in(dir.path(), a), file_in(dir.path(), b)};
      EXPECT_TRUE(is_whole(now)) << where << ": a mixed pair after the next start";
      if (!boxes) {
        EXPECT_EQ(now, whole.back()) << where << ": done without a box, yet not in place";
      }
      if (decided) {
        EXPECT_NE(now, whole.front()) << where << ": a decided commit undone";
      }
      seen.insert(now);
      EXPECT_EQ(leftovers(dir.path()), std::vector<std::string>{}) << where;
      if (!refusal.met()) {
        std::printf("%s: %s at each of %d file steps\n", ::testing::UnitTest::GetInstance()->current_test_info()->name(),
                    how == Refusal::Once ? "refused once" : "refused for good", at - 1);
        break;
      }
    }
  }
  EXPECT_TRUE(seen.size() > 1 && seen.count(whole.back())) << "no refusal led back to an older pair";
}

TEST(FrameFileFaults, ASaveKilledOrRefusedAtAnyStepLeavesTheOldOrTheNewCharacter) {
  const std::string old_text = character_text_file();
  const std::string old_binary = character_binary_file();
  // The new character: the old one with less gold and another first item.
  State changed;
  fill_character(changed);
  changed.player.gold = 99;
  changed.portal_slots[0].item_name = "SWORD";
  auto save = [&](Start& start) {
    start.game.s = changed;
    start.game.s.save_files = {kText, kBinary};
    start.backend.press_now("8");
    run_screen(Screen::Main, start.game);
  };
  auto prepare = [&](const std::filesystem::path& dir) {
    write_bytes(dir / kText, old_text);
    write_bytes(dir / kBinary, old_binary);
  };
  std::string new_text, new_binary;
  {
    TempFolder dir;
    Start start(dir.path());
    save(start);
    new_text = read_bytes(dir / kText);
    new_binary = read_bytes(dir / kBinary);
  }
  ASSERT_NE(new_text, old_text);
  ASSERT_NE(new_binary, old_binary);

  kill_at_every_step(kText, kBinary, prepare, save, {{old_text, old_binary}, {new_text, new_binary}});
  refuse_at_every_step(kText, kBinary, prepare, save, {{old_text, old_binary}, {new_text, new_binary}});
}

TEST(FrameFileFaults, AHighScoreVisitKilledOrRefusedAtAnyStepLeavesAWholeTable) {
  const std::vector<std::string> names = {"Ann", "Ben", "Cid", "Dee", "Eve", "Fay", "Gus", "Hal"};
  std::vector<std::pair<int, float>> scores;
  for (int r = 1; r <= 8; ++r) scores.push_back({4 * r, static_cast<float>(1000 - 100 * r)});
  const std::string old_names = crlf_lines(names);
  const std::string old_scores = floats_at(3, scores);
  std::vector<std::string> new_list = names;
  new_list[0] = "Winner";
  std::vector<std::pair<int, float>> new_scores = scores;
  new_scores[0].second = 50000;
  const Files old_table = {old_names, old_scores};
  const Files new_table = {crlf_lines(new_list), floats_at(3, new_scores)};
  auto visit = [](Start& start) {
    start.game.s.play.score = 50000;
    start.backend.type("Winner\r");
    run_game(start.game, Screen::HighScore);
  };

  auto prepare = [&](const std::filesystem::path& dir) {
    write_bytes(dir / kNames, old_names);
    write_bytes(dir / kScores, old_scores);
  };
  kill_at_every_step(kNames, kScores, prepare, visit, {old_table, new_table});
  refuse_at_every_step(kNames, kScores, prepare, visit, {old_table, new_table});

  // A first visit makes the files, then writes them back: three whole states.
  const Files made = {crlf_lines(std::vector<std::string>(8, "")), ""};
  std::vector<std::string> first_list(8, "");
  first_list[0] = "Winner";
  const Files first_table = {crlf_lines(first_list), floats_at(3, {{4, 50000}, {8, 0}, {12, 0}, {16, 0}, {20, 0},
                                                                    {24, 0}, {28, 0}, {32, 0}})};
  kill_at_every_step(
      kNames, kScores, [](const std::filesystem::path&) {}, visit, {{std::nullopt, std::nullopt}, made, first_table});
  // Refused, the making leaves no names file, and the reading then makes
  // the scores file empty, as it does for any missing scores file.
  refuse_at_every_step(kNames, kScores, [](const std::filesystem::path&) {}, visit,
                       {{std::nullopt, std::nullopt}, {std::nullopt, ""}, made, first_table});
}

// ---- hostile entries ---------------------------------------------------------

enum class Kind { Fifo, Folder, DanglingLink, LinkOutside };

struct Hostile {
  Kind kind;
  const char* what;
};

constexpr Hostile kHostile[] = {
    {Kind::Fifo, "a FIFO"},
    {Kind::Folder, "a folder"},
    {Kind::DanglingLink, "a dangling link"},
    {Kind::LinkOutside, "a link to a file outside"},
};

// Puts a hostile entry of `kind` at `entry`; a link points at `target`,
// which holds `outside_bytes` for a link to a file outside.
void make_hostile(Kind kind, const std::filesystem::path& entry, const std::filesystem::path& target,
                  const std::string& outside_bytes) {
  switch (kind) {
    case Kind::Fifo: ASSERT_EQ(mkfifo(entry.c_str(), 0644), 0); break;
    case Kind::Folder: std::filesystem::create_directory(entry); break;
    case Kind::DanglingLink: std::filesystem::create_symlink(target, entry); break;
    case Kind::LinkOutside:
      write_bytes(target, outside_bytes);
      std::filesystem::create_symlink(target, entry);
      break;
  }
}

TEST(FrameFileFaults, HostileEntriesInPlaceOfTheGamesFilesAreRefusedWithoutHanging) {
  alarm(60);  // a FIFO opened for reading would block for ever: fail loudly instead
  // What the files outside the folder hold: a rich character and a table.
  const std::vector<std::pair<std::string, std::string>> bait = {
      {kText, character_text_file()},
      {kBinary, character_binary_file()},
      {kNames, crlf_lines(std::vector<std::string>(8, "Mallory"))},
      {kScores, floats_at(3, {{4, 777777}})},
  };
  for (const auto& [name, outside_bytes] : bait) {
    for (const Hostile& h : kHostile) {
      SCOPED_TRACE(std::string(h.what) + " as \"" + name + "\"");
      TempFolder outside;
      TempFolder dir;
      const std::filesystem::path entry = dir / name;
      const std::filesystem::path target = outside / "target.dat";
      ASSERT_NO_FATAL_FAILURE(make_hostile(h.kind, entry, target, outside_bytes));

      Start start(dir.path());
      start.game.s.play.score = 10;
      // A new game or a load, a save, the high-score table with a score
      // (the name prompt), then "n"; every box is answered Yes.
      start.backend.type("Bob\r80Zed\rn");
      run_game(start.game, Screen::Title);

      // The refusal, then what follows from a file not opened (or, for the
      // scores file, from a table that could not be made whole).
      ASSERT_FALSE(start.backend.boxes.empty());
      for (const ErrorReport& box : start.backend.boxes)
        EXPECT_TRUE(box.number == 75 || box.number == 52 || box.number == 53) << box.number << " " << box.message;
      EXPECT_EQ(start.backend.boxes[0].number, 75);
      EXPECT_EQ(start.backend.row(1).substr(0, 20), "===========HIGH SCOR") << "the visit went on to the table";
      // Nothing outside the folder was read or written.
      if (h.kind == Kind::LinkOutside) {
        EXPECT_EQ(read_bytes(target), outside_bytes);
        EXPECT_NE(start.game.s.player.gold, 4321);
        EXPECT_NE(start.game.s.player.armor, "chain mail");
        EXPECT_EQ(start.backend.screen().find("Mallory"), std::string::npos);
        EXPECT_EQ(start.backend.screen().find("777777"), std::string::npos);
      }
      EXPECT_FALSE(std::filesystem::exists(target) && h.kind == Kind::DanglingLink);
      // The entry is still what it was, and nothing of ours is left.
      const auto status = std::filesystem::symlink_status(entry);
      switch (h.kind) {
        case Kind::Fifo: EXPECT_TRUE(std::filesystem::is_fifo(status)); break;
        case Kind::Folder: EXPECT_TRUE(std::filesystem::is_directory(status)); break;
        default: EXPECT_TRUE(std::filesystem::is_symlink(status));
      }
      EXPECT_EQ(leftovers(dir.path()), std::vector<std::string>{});
    }
  }
  alarm(0);
}

TEST(FrameFileFaults, ATextSaveFileThatIsNoRegularFileIsRefusedAtTheLoad) {
  alarm(60);  // a FIFO opened for reading would block for ever: fail loudly instead
  for (const Hostile& h : kHostile) {
    if (h.kind == Kind::Folder) continue;  // a folder is no file: a new game, as for a missing one
    SCOPED_TRACE(h.what);
    TempFolder outside;
    TempFolder dir;
    const std::filesystem::path entry = dir / kText;
    const std::filesystem::path target = outside / "target.dat";
    ASSERT_NO_FATAL_FAILURE(make_hostile(h.kind, entry, target, character_text_file()));
    const std::string binary = character_binary_file();
    write_bytes(dir / kBinary, binary);

    Start start(dir.path());
    start.backend.type("Bob\r");
    run_game(start.game, Screen::Title);
    ASSERT_FALSE(start.backend.boxes.empty());
    EXPECT_EQ(start.backend.boxes[0].number, 75) << start.backend.boxes[0].message;
    EXPECT_EQ(read_bytes(dir / kBinary), binary) << "the character's binary file was written";
    EXPECT_EQ(folder_listing(dir.path()), (std::vector<std::string>{kText, kBinary}));
  }
  alarm(0);
}

}  // namespace
}  // namespace tq
