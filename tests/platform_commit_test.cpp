// Files written together reach the folder together: killed at any step,
// the next access finds all the old files or all the new ones, and nothing
// of ours left over; a journal cut short decides nothing; two programs in
// one folder never spoil each other's commits, nor does a third removing
// entries under them.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "commit_pair.h"
#include "crash_support.h"
#include "frame_fixtures.h"
#include "platform/file_table.h"
#include "platform/journal.h"
#include "support.h"

namespace tq {
namespace {

using test::copy_folder;
using test::Ending;
using test::folder_listing;
using test::kNew;
using test::kOld;
using test::kSaveNames;
using test::le_bytes;
using test::leftovers;
using test::Pair;
using test::pair_in;
using test::put_pair;
using test::read_bytes;
using test::run_killed_at;
using test::start_again;
using test::TempFolder;
using test::whole_journal;
using test::write_bytes;
using test::write_pair;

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

TEST(JournalCrash, KilledAtEveryStepTheNextAccessFindsTheOldOrTheNewPair) {
  for (bool first_save : {false, true}) {
    SCOPED_TRACE(first_save ? "first save" : "replacing a pair");
    const Pair old_pair = first_save ? Pair{} : kOld;
    const Pair new_pair = first_save ? Pair{*kNew.text, le_bytes(9.0f)} : kNew;
    bool saw_old = false, saw_new = false, saw_decided = false;
    int step = 1, finishing_kills = 0;
    for (;; ++step) {
      TempFolder dir(test::kInMemory);
      if (!first_save) put_pair(dir.path(), kOld);
      const Ending ending = run_killed_at(step, [&] { write_new_pair(dir.path()); });
      const bool decided = whole_journal(dir.path());
      saw_decided = saw_decided || decided;
      if (decided) {
        // Killed again while the next access finishes the journal, at each
        // of its steps in turn.
        for (int again = 1;; ++again) {
          TempFolder copy(test::kInMemory);
          copy_folder(dir.path(), copy.path());
          const Ending second = run_killed_at(again, [&] { start_again(copy.path()); });
          finishing_kills += second == Ending::Killed;
          start_again(copy.path());
          EXPECT_EQ(pair_in(copy.path()), new_pair) << "step " << step << ", finishing killed at " << again;
          EXPECT_EQ(leftovers(copy.path()), std::vector<std::string>{});
          if (second == Ending::Finished) break;
        }
        // And with each step of that finishing refused in turn, once and
        // for good: the journal stays until a later access finishes it.
        for (test::Refusal how : {test::Refusal::Once, test::Refusal::Stays}) {
          for (int at = 1;; ++at) {
            TempFolder copy(test::kInMemory);
            copy_folder(dir.path(), copy.path());
            test::RefuseAt refusal(at, how);
            start_again(copy.path());
            const std::string where = "step " + std::to_string(step) + ", finishing refused at " + refusal.what();
            if (leftovers(copy.path()).empty()) {
              EXPECT_EQ(pair_in(copy.path()), new_pair) << where;
            }
            refusal.next_start();
            start_again(copy.path());
            expect_whole(copy.path(), new_pair, new_pair, where);
            if (!refusal.met()) break;
          }
        }
      }
      start_again(dir.path());
      expect_whole(dir.path(), old_pair, new_pair, "step " + std::to_string(step));
      if (decided) {
        EXPECT_EQ(pair_in(dir.path()), new_pair) << "a whole journal is played forward";
      }
      const Pair now = pair_in(dir.path());
      saw_old = saw_old || now == old_pair;
      saw_new = saw_new || now == new_pair;
      if (ending == Ending::Finished) break;
    }
    EXPECT_TRUE(saw_old && saw_new && saw_decided);
    EXPECT_GT(step, 12) << "every step of the commit is a point to be killed at";
    std::printf("%s: killed at each of %d steps of the commit, %d of the finishing after a decided kill\n",
                first_save ? "a first save" : "a save", step - 1, finishing_kills);
  }
}

TEST(JournalFormat, AJournalCutShortOrMadeForOtherFilesDecidesNothing) {
  const std::vector<std::string> names = {kSaveNames.text, kSaveNames.binary};
  std::vector<Change> changes(2);
  changes[0].cut = true;
  changes[0].write(0, "new\r\n");
  changes[1].write(0, le_bytes(9.0f));
  changes[1].write(200, le_bytes(7.0f));
  const std::string whole = journal_bytes(names, changes);
  std::vector<Change> read;
  ASSERT_TRUE(read_journal(whole, names, read));
  EXPECT_TRUE(read[0].cut);
  EXPECT_EQ(read[0].length, 5u);
  EXPECT_EQ(read[1].runs, changes[1].runs);

  for (std::size_t cut = 0; cut < whole.size(); ++cut) {
    EXPECT_FALSE(read_journal(whole.substr(0, cut), names, read)) << "cut at " << cut;
    // The file's length reached the disk, its last bytes did not.
    std::string zero_tail = whole;
    std::fill(zero_tail.begin() + static_cast<std::ptrdiff_t>(cut), zero_tail.end(), '\0');
    EXPECT_FALSE(read_journal(zero_tail, names, read)) << "zeros from " << cut;
  }
  EXPECT_FALSE(read_journal(whole + '\0', names, read));
  for (const auto& other : std::vector<std::vector<std::string>>{
           {"Ann qmk save a.dat", "Ann qmk save b.dat"}, {kSaveNames.text}, {kSaveNames.binary, kSaveNames.text}})
    EXPECT_FALSE(read_journal(whole, other, read)) << other[0];
  EXPECT_NE(journal_name(names), journal_name({"Ann qmk save a.dat", "Ann qmk save b.dat"}));
  EXPECT_EQ(journal_name(names).size(), 4u + 16u + 8u);
  EXPECT_TRUE(journal_name(names).starts_with(".tq-"));

  // In the folder: the torn journal goes, the old files stay.
  TempFolder dir;
  put_pair(dir.path(), kOld);
  write_bytes(dir / journal_name(names), whole.substr(0, whole.size() - 1));
  start_again(dir.path());
  EXPECT_EQ(pair_in(dir.path()), kOld);
  EXPECT_EQ(leftovers(dir.path()), std::vector<std::string>{});
}

TEST(JournalFormat, RunsOfABatchMergeAndAReadSeesThemOverTheFile) {
  Change c;
  c.write(8, "cd");
  c.write(4, "ab");   // apart
  c.write(6, "xy");   // touches both
  c.write(20, "zz");
  c.write(3, "!");
  EXPECT_EQ(c.runs, (std::map<std::uint64_t, std::string>{{3, "!abxycd"}, {20, "zz"}}));
  std::string bytes = "0123456789";
  c.lay_over(2, bytes);
  EXPECT_EQ(bytes, "0!abxycd89");

  // In a batch: a positional file reads as the real file with the writes
  // laid over it, and only the runs written reach the journal: a large
  // file keeps its bytes and is not copied.
  TempFolder dir;
  const std::string big(8 << 20, '\x55');
  write_bytes(dir / kSaveNames.binary, big);
  FileTable t(dir.path());
  t.begin_batch();
  ASSERT_EQ(t.open(kSaveNames.binary, FileMode::Positional, 2), 0);
  ASSERT_EQ(t.write_float_at(2, 5, 2.0f), 0);
  float v = 0;
  ASSERT_EQ(t.read_float_at(2, 3, v), 0);
  EXPECT_EQ(read_bytes(dir / kSaveNames.binary).size(), big.size());
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&v), 4), std::string("\x55\x55", 2) + le_bytes(2.0f).substr(0, 2));
  EXPECT_EQ(t.commit_batch(), 0);
  std::string want = big;
  want.replace(4, 4, le_bytes(2.0f));
  EXPECT_EQ(read_bytes(dir / kSaveNames.binary), want);

  // A batch whose journal would pass 16 MiB is refused before anything is decided.
  t.begin_batch();
  ASSERT_EQ(t.open(kSaveNames.text, FileMode::Write, 1), 0);
  ASSERT_EQ(t.write_line(1, std::string(17 << 20, 'q')), 0);
  EXPECT_EQ(t.commit_batch(), err::kPathFileAccessError);
  EXPECT_EQ(folder_listing(dir.path()), std::vector<std::string>{kSaveNames.binary});
}

TEST(JournalConcurrency, TwoProgramsCommittingInOneFolderNeverMixAPair) {
  TempFolder dir;
  constexpr int kRounds = 150;
  std::vector<pid_t> children;
  for (char who : {'x', 'y'}) {
    const pid_t child = fork();
    if (child == 0) {
      for (int round = 0; round < kRounds; ++round) {
        FileTable t(dir.path());  // each start finishes what it finds
        t.pair("a.dat", "b.dat");
        const std::string mark = std::string(1, who) + std::to_string(round);
        t.begin_batch();
        if (t.open("a.dat", FileMode::Write, 1) || t.write_line(1, mark) || t.close(1)) _exit(2);
        if (t.open("b.dat", FileMode::Write, 2) || t.write_line(2, mark) || t.close(2)) _exit(2);
        if (t.commit_batch()) _exit(3);
        std::string a, b;
        if (t.open("a.dat", FileMode::Read, 1) || t.read_field(1, a) || a.empty()) _exit(4);
        if (t.open("b.dat", FileMode::Read, 2) || t.read_field(2, b)) _exit(4);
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

TEST(JournalConcurrency, AJournalLeftByAKilledProgramLandsBeforeALaterCommitNeverAfterIt) {
  const Pair later = {"later\r\nlater\r\n", le_bytes(7.0f) + le_bytes(2.0f) + "tail"};
  for (const test::PairNames& names : {kSaveNames, test::kTableNames}) {
    SCOPED_TRACE(names.text);
    bool decided_seen = false;
    for (int step = 1;; ++step) {
      TempFolder dir(test::kInMemory);
      put_pair(dir.path(), kOld, names);
      // This program has its write-back open (at the name prompt, say)...
      FileTable mine(dir.path());
      mine.pair(names.text, names.binary);
      mine.begin_batch();
      ASSERT_EQ(mine.open(names.text, FileMode::Write, 1), 0);
      ASSERT_EQ(mine.write_line(1, "later"), 0);
      ASSERT_EQ(mine.write_line(1, "later"), 0);
      ASSERT_EQ(mine.open(names.binary, FileMode::Positional, 2), 0);
      ASSERT_EQ(mine.write_float_at(2, 1, 7.0f), 0);
      // ... while another commits its own and is killed at `step`.
      const Ending ending = run_killed_at(step, [&] {
        FileTable other(dir.path());
        if (write_pair(other, "new", 9.0f, names)) _exit(3);
      });
      decided_seen = decided_seen || whole_journal(dir.path(), names);
      EXPECT_EQ(mine.commit_batch(), 0) << "step " << step;
      EXPECT_EQ(pair_in(dir.path(), names), later) << "step " << step;
      start_again(dir.path(), names);
      EXPECT_EQ(pair_in(dir.path(), names), later) << "step " << step << ": an older commit came back";
      EXPECT_EQ(leftovers(dir.path()), std::vector<std::string>{}) << "step " << step;
      if (ending == Ending::Finished) break;
    }
    EXPECT_TRUE(decided_seen) << "no kill fell after the other program's journal was whole";
  }
}

// A cleaning tool (or a careless second program) removes every entry of
// the folder but the pair, again and again, while saves run: a save that
// reports done has the new pair; one that does not, a whole pair.
TEST(JournalConcurrency, ASaveReportedDoneHoldsTheNewPairWhileAnotherProcessRemovesEntries) {
  TempFolder dir;
  put_pair(dir.path(), kOld);
  const pid_t cleaner = fork();
  if (cleaner == 0) {
    for (;;) {
      std::error_code ec;
      for (const auto& e : std::filesystem::directory_iterator(dir.path(), ec)) {
        const std::string n = e.path().filename().string();
        if (n != kSaveNames.text && n != kSaveNames.binary) std::filesystem::remove(e.path(), ec);
      }
    }
  }
  int done = 0;
  for (int round = 0; round < 100; ++round) {
    FileTable t(dir.path());
    const std::string line = "round " + std::to_string(round);
    const Pair before = pair_in(dir.path());
    const int e = write_pair(t, line, static_cast<float>(round));
    const Pair now = pair_in(dir.path());
    const Pair wanted = {line + "\r\n" + line + "\r\n", le_bytes(static_cast<float>(round)) + le_bytes(2.0f) + "tail"};
    if (e == 0) {
      ++done;
      EXPECT_EQ(now, wanted) << "round " << round << ": reported done, yet not saved";
    } else {
      EXPECT_TRUE(now == before || now == wanted) << "round " << round << ": a mixed pair";
    }
  }
  kill(cleaner, SIGKILL);
  waitpid(cleaner, nullptr, 0);
  EXPECT_GT(done, 0);
}

TEST(JournalCommit, TheFilesKeepTheirModeOwnerAndLinks) {
  TempFolder dir;
  TempFolder elsewhere;
  for (auto mode : {0600, 0640, 0664}) {
    SCOPED_TRACE(mode);
    put_pair(dir.path(), kOld);
    chmod((dir / kSaveNames.text).c_str(), static_cast<mode_t>(mode));
    std::filesystem::create_hard_link(dir / kSaveNames.text, dir / "second name");
    FileTable t(dir.path());
    ASSERT_EQ(write_pair(t), 0);
    struct stat st{};
    ASSERT_EQ(stat((dir / kSaveNames.text).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, static_cast<mode_t>(mode));
    EXPECT_EQ(st.st_nlink, 2u);
    EXPECT_EQ(read_bytes(dir / "second name"), *kNew.text) << "the file was replaced, not written";
    std::filesystem::remove(dir / "second name");
  }
  // A new file gets what a plain creation would give it.
  std::filesystem::remove(dir / kSaveNames.binary);
  FileTable t(dir.path());
  ASSERT_EQ(write_pair(t), 0);
  const mode_t mask = umask(0);
  umask(mask);
  struct stat st{};
  ASSERT_EQ(stat((dir / kSaveNames.binary).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0666 & ~mask);
}

// A save costs 5 fsyncs (the journal, the folder, the two files, the
// folder once the journal is gone), and its journal may be read by whoever
// may read both files, nobody else, and changed by its owner alone.
TEST(JournalCommit, ASaveCostsFiveFsyncsAndItsJournalIsReadAsTheFilesAre) {
  static std::filesystem::path folder;
  static int syncs;
  static mode_t journal_mode;
  const struct {
    mode_t text, binary, journal;
  } kCases[] = {{0644, 0644, 0644}, {0666, 0666, 0644}, {0640, 0644, 0640}, {0600, 0666, 0600}, {0604, 0640, 0600}};
  const mode_t mask = umask(0);
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::to_string(c.text) + " " + std::to_string(c.binary));
    TempFolder dir;
    folder = dir.path();
    put_pair(dir.path(), kOld);
    chmod((dir / kSaveNames.text).c_str(), c.text);
    chmod((dir / kSaveNames.binary).c_str(), c.binary);
    FileTable t(dir.path());
    syncs = 0;
    journal_mode = 0;
    set_file_step_hook([](const FileStep& s) {
      if (s.kind == Step::SyncFile || s.kind == Step::SyncFolder) ++syncs;
      struct stat st{};
      if (s.kind == Step::SyncFile && s.name.ends_with(".journal") &&
          stat((folder / std::string(s.name)).c_str(), &st) == 0)
        journal_mode = st.st_mode & 07777;
      return 0;
    });
    EXPECT_EQ(write_pair(t), 0);
    set_file_step_hook(nullptr);
    EXPECT_EQ(syncs, 5);
    EXPECT_EQ(journal_mode, c.journal);
  }
  umask(mask);
}

}  // namespace
}  // namespace tq
