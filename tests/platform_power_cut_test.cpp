// The power lost at every file step of a save, of a new character and its
// first save, of a high-score write-back (and a first visit) and of the
// finishing of a whole journal, with every subset of what was not yet
// durable kept (a sample where more than 12 steps are pending;
// tests/power_cut.h): the next access finds a whole pair, the new one once
// the commit was decided.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "commit_pair.h"
#include "frame_character.h"
#include "frame_fixtures.h"
#include "power_cut.h"
#include "support.h"

namespace tq {
namespace {

using test::check_power_cuts;
using test::Files;
using test::files_in;
using test::kSaveNames;
using test::kTableNames;
using test::log_steps;
using test::Logged;
using test::Pair;
using test::pair_in;
using test::PairNames;
using test::TempFolder;

// The game on the headless backend, as one start of the program.
struct Start {
  explicit Start(const std::filesystem::path& folder) : backend(folder) {}
  HeadlessBackend backend;
  Platform io{backend};
  Game game{State{}, io};
};

struct LoggedRun {
  Files before;
  std::vector<Logged> log;
  Pair after;
};

// Lays out `before`, logs the steps of `work` there, and what it left.
template <class Work>
LoggedRun logged_run(const Files& before, const PairNames& names, Work work) {
  TempFolder dir;
  for (const auto& [name, bytes] : before) test::write_bytes(dir / name, bytes);
  LoggedRun run{before, {}, {}};
  run.log = log_steps([&] {
    Start start(dir.path());
    work(start);
  });
  run.after = pair_in(dir.path(), names);
  return run;
}

Pair pair_of(const Files& files, const PairNames& names) {
  Pair p;
  if (files.count(names.text)) p.text = files.at(names.text);
  if (files.count(names.binary)) p.binary = files.at(names.binary);
  return p;
}

void save(Start& start) {
  test::fill_character(start.game.s);
  start.game.s.player.gold = 99;
  start.game.s.player.armor = "new armor";
  start.game.s.save_files = {kSaveNames.text, kSaveNames.binary};
  start.io.file_pair(kSaveNames.text, kSaveNames.binary);
  start.backend.press_now("8");
  run_screen(Screen::Main, start.game);
}

void high_score_visit(Start& start) {
  start.game.s.play.score = 50000;
  start.backend.type("Winner\r");
  run_game(start.game, Screen::HighScore);
}

// What the checks of this file built, reported at the end.
test::CutCount g_cuts;

class PowerCutCount : public ::testing::Environment {
 public:
  void TearDown() override {
    if (g_cuts.disks)
      std::printf("power cuts: %lld disks, %lld of them distinct, each settled and found whole\n", g_cuts.disks,
                  g_cuts.distinct);
  }
};
const auto* const kReport = ::testing::AddGlobalTestEnvironment(new PowerCutCount);

TEST(PowerCut, ASaveAtEveryStep) {
  const Files before = {{kSaveNames.text, test::crlf_lines(std::vector<std::string>(70, "an old line"))},
                        {kSaveNames.binary, test::character_binary_file() + std::string(600, '\x55')}};
  const LoggedRun run = logged_run(before, kSaveNames, save);
  ASSERT_NE(run.after, pair_of(before, kSaveNames));
  const test::CutCount count =
      check_power_cuts(test::Disk(run.before), run.log, kSaveNames, {pair_of(before, kSaveNames), run.after});
  EXPECT_GT(count.distinct, static_cast<long long>(run.log.size()));
  g_cuts += count;
  // A first save, where the commit makes both files.
  const LoggedRun first = logged_run({}, kSaveNames, save);
  g_cuts += check_power_cuts(test::Disk({}), first.log, kSaveNames, {Pair{}, first.after});
}

// A new character (its binary file written in place, nothing made durable),
// then its first save: before the save is decided the name is still a new
// character (no text file), after it the saved one.
TEST(PowerCut, ANewCharacterAndItsFirstSaveAtEveryStep) {
  const LoggedRun run = logged_run({}, kSaveNames, [](Start& start) {
    start.backend.type("Bob\r");
    ASSERT_EQ(run_screen(Screen::Title, start.game), Screen::Main);
    ASSERT_TRUE(std::filesystem::exists(start.backend.folder() / kSaveNames.binary));
    save(start);
  });
  ASSERT_TRUE(run.after.text && run.after.binary);
  test::Disk disk({});
  std::size_t most_pending = 0;
  for (const Logged& step : run.log) {
    disk.apply(step);
    most_pending = std::max(most_pending, disk.pending());
  }
  EXPECT_GT(most_pending, test::kEverySubsetUpTo) << "the path never held more pending steps than are all kept";
  std::printf("a new character and its first save: %zu file steps, up to %zu of them pending\n", run.log.size(),
              most_pending);
  g_cuts += check_power_cuts(test::Disk({}), run.log, kSaveNames, {Pair{}, run.after}, {.unsaved_is_new = true});
}

TEST(PowerCut, AHighScoreWriteBackAndAFirstVisitAtEveryStep) {
  std::vector<std::string> names = {"Ann", "Ben", "Cid", "Dee", "Eve", "Fay", "Gus", "Hal"};
  std::vector<std::pair<int, float>> scores;
  for (int r = 1; r <= 8; ++r) scores.push_back({4 * r, static_cast<float>(1000 - 100 * r)});
  const Files before = {{kTableNames.text, test::crlf_lines(names)}, {kTableNames.binary, test::floats_at(3, scores)}};
  const LoggedRun run = logged_run(before, kTableNames, high_score_visit);
  g_cuts += check_power_cuts(test::Disk(run.before), run.log, kTableNames, {pair_of(before, kTableNames), run.after});

  // A first visit makes the files, then writes them back: two commits.
  const LoggedRun first = logged_run({}, kTableNames, high_score_visit);
  const Pair made = {test::crlf_lines(std::vector<std::string>(8, "")), ""};
  g_cuts += check_power_cuts(test::Disk({}), first.log, kTableNames, {Pair{}, made, first.after});
}

// A save killed at each step after its journal became durable (what it
// wrote since its last fsync still in the disk's cache), then the next
// access finishing the journal, with the power lost at each of its steps.
TEST(PowerCut, TheFinishingOfAWholeJournalAtEveryStep) {
  const Files old_files = {{kSaveNames.text, test::character_text_file()},
                           {kSaveNames.binary, test::character_binary_file()}};
  int kills = 0;
  for (const Files& before : {old_files, Files{}}) {
    SCOPED_TRACE(before.empty() ? "a first save" : "replacing a pair");
    const LoggedRun run = logged_run(before, kSaveNames, save);
    test::Disk disk(before);
    test::CommitProgress progress;
    for (const Logged& step : run.log) {
      disk.apply(step);
      progress.follow(step);
      if (!progress.decided) continue;
      TempFolder dir(test::kInMemory);
      for (const auto& [name, bytes] : disk.current()) test::write_bytes(dir / name, bytes);
      const std::vector<Logged> log = log_steps([&] { test::start_again(dir.path(), kSaveNames); });
      EXPECT_EQ(pair_in(dir.path()), run.after);
      g_cuts += check_power_cuts(disk, log, kSaveNames, {run.after}, {.decided_at_start = true});
      ++kills;
    }
  }
  EXPECT_GT(kills, 10);
}

}  // namespace
}  // namespace tq
