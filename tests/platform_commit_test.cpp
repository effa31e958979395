// Files written together reach the folder together: killed at any step,
// the next start finds all the old files or all the new ones, and nothing
// of ours left over. Two instances in one folder never spoil each other's
// commits.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "commit_pair.h"
#include "crash_support.h"
#include "frame_fixtures.h"
#include "platform/commit_record.h"
#include "platform/file_table.h"
#include "support.h"

namespace tq {
namespace {

using test::copy_folder;
using test::kNew;
using test::kOld;
using test::kSaveNames;
using test::Pair;
using test::pair_in;
using test::put_pair;
using test::start_again;
using test::write_pair;
using test::Ending;
using test::folder_listing;
using test::le_bytes;
using test::leftovers;
using test::read_bytes;
using test::run_killed_at;
using test::TempFolder;
using test::write_bytes;

// A save in a forked child: exits with 3 when it fails.
void write_new_pair(const std::filesystem::path& dir) {
  FileTable t(dir);
  if (write_pair(t)) _exit(3);
}

void expect_whole(const std::filesystem::path& dir, const Pair& old_pair, const Pair& new_pair,
                  const std::string& where) {
  const Pair now = pair_in(dir);
  EXPECT_TRUE(now == old_pair || now == new_pair) << where << ": a mixed pair";
  EXPECT_EQ(leftovers(dir), std::vector<std::string>{}) << where;
}

TEST(FileTableCrash, KilledAtEveryStepTheNextStartFindsTheOldOrTheNewPair) {
  for (bool first_save : {false, true}) {
    SCOPED_TRACE(first_save ? "first save" : "replacing a pair");
    const Pair old_pair = first_save ? Pair{} : kOld;
    const Pair new_pair = first_save ? Pair{*kNew.text, le_bytes(9.0f)} : kNew;
    bool saw_old = false, saw_new = false;
    int step = 1;
    for (;; ++step) {
      TempFolder dir;
      if (!first_save) put_pair(dir.path(), kOld);
      const Ending ending = run_killed_at(step, [&] { write_new_pair(dir.path()); });
      const bool decided = test::has_whole_record(dir.path());
      if (decided) {
        // Killed again while the next start finishes the commit, at each of
        // its steps in turn.
        for (int again = 1;; ++again) {
          TempFolder copy;
          copy_folder(dir.path(), copy.path());
          const Ending second = run_killed_at(again, [&] { start_again(copy.path()); });
          start_again(copy.path());
          EXPECT_EQ(pair_in(copy.path()), new_pair) << "step " << step << ", recovery step " << again;
          EXPECT_EQ(leftovers(copy.path()), std::vector<std::string>{});
          if (second == Ending::Finished) break;
        }
        // And with each step of that finishing refused in turn, once and
        // for good: forward or back, the pair ends whole.
        for (test::Refusal how : {test::Refusal::Once, test::Refusal::Stays}) {
          for (int at = 1;; ++at) {
            TempFolder copy;
            copy_folder(dir.path(), copy.path());
            test::RefuseAt refusal(at, how);
            start_again(copy.path());
            const std::string where = "step " + std::to_string(step) + ", finishing refused at " + refusal.what();
            // Whole as soon as no record is left to finish.
            const Pair right_after = pair_in(copy.path());
            if (!test::has_whole_record(copy.path())) {
              EXPECT_TRUE(right_after == old_pair || right_after == new_pair) << where << ": a mixed pair";
            }
            refusal.next_start();
            start_again(copy.path());
            expect_whole(copy.path(), old_pair, new_pair, where);
            if (!refusal.met()) break;
          }
        }
      }
      start_again(dir.path());
      expect_whole(dir.path(), old_pair, new_pair, "step " + std::to_string(step));
      if (decided) {
        EXPECT_EQ(pair_in(dir.path()), new_pair) << "a whole record is rolled forward";
      }
      const Pair now = pair_in(dir.path());
      saw_old = saw_old || now == old_pair;
      saw_new = saw_new || now == new_pair;
      if (ending == Ending::Finished) break;
    }
    EXPECT_TRUE(saw_old && saw_new);
    EXPECT_GT(step, 8) << "every step of the commit is a point to be killed at";
  }
}

TEST(FileTableRecovery, AnIncompleteRecordDecidesNothing) {
  const std::vector<StagedMove> moves = {{".tq-staged-1.tmp", "a.dat"}, {".tq-staged-2.tmp", "b b.dat"}};
  const std::string whole = record_bytes(moves);
  std::vector<StagedMove> read;
  ASSERT_TRUE(parse_record(whole, read));
  ASSERT_EQ(read.size(), 2u);
  EXPECT_EQ(read[1].staged, ".tq-staged-2.tmp");
  EXPECT_EQ(read[1].real, "b b.dat");
  for (std::size_t cut = 0; cut < whole.size(); ++cut) EXPECT_FALSE(parse_record(whole.substr(0, cut), read)) << cut;
  // Only our own staged files are renamed, and only to plain names.
  for (const StagedMove& bad : std::vector<StagedMove>{{"a.dat", "b.dat"}, {".tq-staged-1.tmp", "../x"},
                                                        {".tq-staged-1.tmp", ".."}, {".tq-staged-/x.tmp", "x"}})
    EXPECT_FALSE(parse_record(record_bytes({bad}), read)) << bad.staged << " " << bad.real;

  // In the folder: the half-written record and its staged files go, the
  // old files stay.
  TempFolder dir;
  write_bytes(dir / "a.dat", "old");
  write_bytes(dir / ".tq-staged-1.tmp", "new");
  write_bytes(dir / ".tq-commit-7.rec", whole.substr(0, whole.size() - 1));
  start_again(dir.path());
  EXPECT_EQ(read_bytes(dir / "a.dat"), "old");
  EXPECT_EQ(folder_listing(dir.path()), std::vector<std::string>{"a.dat"});
}

TEST(FileTableRecovery, AnotherInstancesStagedFilesAreLeftAloneWhileItRuns) {
  TempFolder dir;
  write_bytes(dir / ".tq-staged-5.tmp", "left by a killed instance");
  FileTable running(dir.path());
  EXPECT_FALSE(std::filesystem::exists(dir / ".tq-staged-5.tmp"));
  running.begin_batch();
  ASSERT_EQ(running.open("a.dat", FileMode::Write, 1), 0);
  ASSERT_EQ(running.write_line(1, "mine"), 0);
  ASSERT_EQ(leftovers(dir.path()).size(), 1u);

  FileTable other(dir.path());  // starts meanwhile, and opens a file
  ASSERT_EQ(other.open("c.dat", FileMode::Write, 1), 0);
  EXPECT_TRUE(other.exists("c.dat"));
  EXPECT_EQ(leftovers(dir.path()).size(), 1u) << "the running instance's staged file was removed";
  EXPECT_EQ(running.commit_batch(), 0);
  EXPECT_EQ(read_bytes(dir / "a.dat"), "mine\r\n");
}

TEST(FileTableRecovery, TwoInstancesCommittingInOneFolderNeverMixAPair) {
  TempFolder dir;
  constexpr int kRounds = 150;
  std::vector<pid_t> children;
  for (char who : {'x', 'y'}) {
    const pid_t child = fork();
    if (child == 0) {
      for (int round = 0; round < kRounds; ++round) {
        FileTable t(dir.path());  // each start tidies the folder up
        const std::string mark = std::string(1, who) + std::to_string(round);
        t.begin_batch();
        if (t.open("a.dat", FileMode::Write, 1) || t.write_line(1, mark) || t.close(1)) _exit(2);
        if (t.open("b.dat", FileMode::Write, 2) || t.write_line(2, mark) || t.close(2)) _exit(2);
        if (t.commit_batch()) _exit(3);
        std::string a;
        if (t.open("a.dat", FileMode::Read, 1) || t.read_field(1, a) || a.empty()) _exit(4);
      }
      _exit(0);
    }
    children.push_back(child);
  }
  for (pid_t child : children) {
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  }
  EXPECT_EQ(read_bytes(dir / "a.dat"), read_bytes(dir / "b.dat"));
  EXPECT_EQ(folder_listing(dir.path()), (std::vector<std::string>{"a.dat", "b.dat"}));
}

TEST(FileTableCommit, TheNewFileKeepsThePermissionsOfTheOneItReplaces) {
  TempFolder dir;
  for (auto mode : {0600, 0640, 0664}) {
    write_bytes(dir / "a.dat", "old");
    chmod((dir / "a.dat").c_str(), static_cast<mode_t>(mode));
    FileTable t(dir.path());
    t.begin_batch();
    ASSERT_EQ(t.open("a.dat", FileMode::Write, 1), 0);
    ASSERT_EQ(t.close(1), 0);
    ASSERT_EQ(t.open("new.dat", FileMode::Positional, 2), 0);
    ASSERT_EQ(t.commit_batch(), 0);
    struct stat st{};
    ASSERT_EQ(stat((dir / "a.dat").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, static_cast<mode_t>(mode));
    // A new file gets what a plain creation would give it.
    const mode_t mask = umask(0);
    umask(mask);
    ASSERT_EQ(stat((dir / "new.dat").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0666 & ~mask);
    std::filesystem::remove(dir / "new.dat");
  }
}

}  // namespace
}  // namespace tq
