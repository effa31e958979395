// A commit beside a second program and under a file system that says no:
// an older record lands before a later commit and never after it, a record
// is carried out only for the game's files, a record that cannot be read
// keeps what it names, a shared folder's owners and groups are kept or the
// old pair stands, and nobody waits long for another program's lock.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "commit_pair.h"
#include "crash_support.h"
#include "frame_fixtures.h"
#include "platform/commit_record.h"
#include "platform/file_steps.h"
#include "platform/file_table.h"
#include "platform/headless_backend.h"
#include "platform/platform.h"
#include "support.h"

namespace tq {
namespace {

using test::Ending;
using test::folder_listing;
using test::kNew;
using test::kOld;
using test::kSaveNames;
using test::kTableNames;
using test::leftovers;
using test::Pair;
using test::pair_in;
using test::PairNames;
using test::put_pair;
using test::read_bytes;
using test::run_killed_at;
using test::start_again;
using test::TempFolder;
using test::write_bytes;
using test::write_pair;

// Answers every operation of one kind with one error while it lives, and
// counts them.
class Answer {
 public:
  Answer(const char* operation, int error) {
    operation_ = operation;
    error_ = error;
    count_ = 0;
    set_file_fault_hook(answer);
  }
  ~Answer() { set_file_fault_hook(nullptr); }
  Answer(const Answer&) = delete;
  Answer& operator=(const Answer&) = delete;
  int count() const { return count_; }

 private:
  static int answer(const char* operation, const char*) {
    if (std::strcmp(operation, operation_) != 0) return 0;
    ++count_;
    return error_;
  }
  static inline const char* operation_ = "";
  static inline int error_ = 0;
  static inline std::atomic<int> count_{0};
};

// ---- a second program ---------------------------------------------------------

TEST(CommitOrder, ARecordLeftByAKilledProgramLandsBeforeALaterCommitNeverAfterIt) {
  const Pair later = {"later\r\nlater\r\n", test::le_bytes(7.0f) + test::le_bytes(2.0f) + "tail"};
  for (const PairNames& names : {kSaveNames, kTableNames}) {
    SCOPED_TRACE(names.text);
    bool decided_seen = false;
    for (int step = 1;; ++step) {
      TempFolder dir;
      put_pair(dir.path(), kOld, names);
      // This program has its write-back staged (at the name prompt, say)...
      FileTable mine(dir.path());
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
      decided_seen = decided_seen || test::has_whole_record(dir.path());
      EXPECT_EQ(mine.commit_batch(), 0) << "step " << step;
      EXPECT_EQ(pair_in(dir.path(), names), later) << "step " << step;
      start_again(dir.path());
      EXPECT_EQ(pair_in(dir.path(), names), later) << "step " << step << ": an older commit came back";
      EXPECT_EQ(leftovers(dir.path()), std::vector<std::string>{}) << "step " << step;
      if (ending == Ending::Finished) break;
    }
    EXPECT_TRUE(decided_seen) << "no kill fell after the other program's record was whole";
  }
}

// ---- what a record may name ------------------------------------------------

TEST(CommitRecords, ARecordIsCarriedOutOnlyForTheGamesFiles) {
  for (const std::string name : {"Bob qmk save a.dat", "Bob qmk save b.dat", " qmk save a.dat",
                                 "high score data save a.dat", "high score data save b.dat"})
    EXPECT_TRUE(is_game_file_name(name)) << name;
  for (const std::string name : {"tamberlow", "libfoo.so", "Bob qmk save c.dat", "high score data save c.dat",
                                 "qmk save a.dat.bak", ".tq-commit-1.rec", "."})
    EXPECT_FALSE(is_game_file_name(name)) << name;

  // A planted record naming the program file: the program stays, and the
  // record goes with its staged file.
  TempFolder dir;
  write_bytes(dir / "tamberlow", "the program");
  write_bytes(dir / ".tq-staged-1.tmp", "planted");
  write_bytes(dir / ".tq-commit-1.rec", record_bytes({{".tq-staged-1.tmp", "tamberlow"}}));
  start_again(dir.path());
  EXPECT_EQ(read_bytes(dir / "tamberlow"), "the program");
  EXPECT_EQ(folder_listing(dir.path()), std::vector<std::string>{"tamberlow"});

  // A record of the earlier format, naming a save file, is still finished.
  write_bytes(dir / kSaveNames.text, "old");
  write_bytes(dir / ".tq-staged-2.tmp", "new");
  write_bytes(dir / ".tq-commit-2.rec",
              std::string("tamberlow commit\n.tq-staged-2.tmp\0", 34) + kSaveNames.text + std::string("\0end\n", 5));
  start_again(dir.path());
  EXPECT_EQ(read_bytes(dir / kSaveNames.text), "new");
  EXPECT_EQ(leftovers(dir.path()), std::vector<std::string>{});
}

TEST(CommitRecords, ARecordThatCannotBeReadKeepsTheStagedFilesItMayName) {
  // Killed between its two renames: one file new, the other still staged.
  int between = 0;
  for (int step = 1; between == 0; ++step) {
    TempFolder probe;
    put_pair(probe.path(), kOld);
    run_killed_at(step, [&] {
      FileTable t(probe.path());
      write_pair(t);
    });
    const Pair now = pair_in(probe.path());
    if (now.text == kNew.text && now.binary == kOld.binary) between = step;
    ASSERT_LT(step, 100) << "no step fell between the renames";
  }
  TempFolder dir;
  put_pair(dir.path(), kOld);
  run_killed_at(between, [&] {
    FileTable t(dir.path());
    write_pair(t);
  });
  const std::vector<std::string> left = leftovers(dir.path());
  {
    Answer unreadable("read", EIO);
    start_again(dir.path());
    EXPECT_GT(unreadable.count(), 0);
  }
  EXPECT_EQ(leftovers(dir.path()), left) << "what the record names must stay until it can be read";
  start_again(dir.path());
  EXPECT_EQ(pair_in(dir.path()), kNew);
  EXPECT_EQ(leftovers(dir.path()), std::vector<std::string>{});
}

// ---- file systems that lack a step ----------------------------------------------

TEST(CommitRefusals, AFolderThatCannotBeSyncedOrLockedStillSaves) {
  for (const auto& [operation, error] : {std::pair{"sync", EINVAL}, std::pair{"lock", ENOLCK}}) {
    SCOPED_TRACE(operation);
    TempFolder dir;
    put_pair(dir.path(), kOld);
    Answer answer(operation, error);
    FileTable t(dir.path());
    EXPECT_EQ(write_pair(t), 0);
    EXPECT_GT(answer.count(), 0);
    EXPECT_EQ(pair_in(dir.path()), kNew);
    EXPECT_EQ(leftovers(dir.path()), std::vector<std::string>{});
  }
}

// ---- other users' files in a shared folder ----------------------------------

constexpr uid_t kOwner = 1111;
constexpr uid_t kPlayer = 2222;
constexpr gid_t kGroup = 3000;

// Runs `work` in a child as the player (member of kGroup); its exit code.
template <class Work>
int as_player(Work work) {
  const pid_t child = fork();
  if (child == 0) {
    const gid_t groups[] = {kGroup};
    if (setgroups(1, groups) != 0 || setgid(kPlayer) != 0 || setuid(kPlayer) != 0) _exit(100);
    _exit(work());
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 200;
}

TEST(CommitRefusals, ASaveByAGroupMemberKeepsTheFilesGroup) {
  if (geteuid() != 0) GTEST_SKIP() << "making files of other users needs root";
  TempFolder dir;
  ASSERT_EQ(chown(dir.path().c_str(), kOwner, kGroup), 0);
  ASSERT_EQ(chmod(dir.path().c_str(), 0775), 0);
  put_pair(dir.path(), kOld);
  for (const std::string& name : {kSaveNames.text, kSaveNames.binary}) {
    ASSERT_EQ(chown((dir / name).c_str(), kOwner, kGroup), 0);
    ASSERT_EQ(chmod((dir / name).c_str(), 0664), 0);
  }
  EXPECT_EQ(as_player([&] {
              FileTable t(dir.path());
              return write_pair(t);
            }),
            0);
  EXPECT_EQ(pair_in(dir.path()), kNew);
  for (const std::string& name : {kSaveNames.text, kSaveNames.binary}) {
    struct stat st{};
    ASSERT_EQ(stat((dir / name).c_str(), &st), 0);
    EXPECT_EQ(st.st_gid, kGroup) << name;
    EXPECT_EQ(st.st_mode & 07777, 0664u) << name;
  }
  // The owner, in the group, can save again.
  EXPECT_EQ(leftovers(dir.path()), std::vector<std::string>{});
}

TEST(CommitRefusals, ARenameRefusedForGoodInASharedFolderLeavesTheOldPair) {
  if (geteuid() != 0) GTEST_SKIP() << "making files of other users needs root";
  // A sticky folder for everybody: the names file is the player's, the
  // scores file another user's, so only the first may be replaced.
  TempFolder dir;
  ASSERT_EQ(chmod(dir.path().c_str(), 01777), 0);
  put_pair(dir.path(), kOld, kTableNames);
  ASSERT_EQ(chown((dir / kTableNames.text).c_str(), kPlayer, kPlayer), 0);
  ASSERT_EQ(chown((dir / kTableNames.binary).c_str(), kOwner, kOwner), 0);
  for (const std::string& name : {kTableNames.text, kTableNames.binary})
    ASSERT_EQ(chmod((dir / name).c_str(), 0666), 0);
  EXPECT_EQ(as_player([&] {
              FileTable t(dir.path());
              return write_pair(t, "new", 9.0f, kTableNames);
            }),
            err::kPermissionDenied);
  EXPECT_EQ(pair_in(dir.path(), kTableNames), kOld);
  start_again(dir.path());
  EXPECT_EQ(pair_in(dir.path(), kTableNames), kOld);
  EXPECT_EQ(leftovers(dir.path()), std::vector<std::string>{});
  struct stat st{};
  ASSERT_EQ(stat((dir / kTableNames.text).c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, kPlayer) << "the names file put back is the player's own";
}

// ---- another program holding the folder's lock ---------------------------------

// A program stopped while it holds the folder's lock, until this ends.
class LockHolder {
 public:
  explicit LockHolder(const std::filesystem::path& folder) {
    int ready[2];
    if (pipe(ready) != 0) return;
    child_ = fork();
    if (child_ == 0) {
      const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY);
      if (fd < 0 || flock(fd, LOCK_EX) != 0) _exit(1);
      [[maybe_unused]] ssize_t n = write(ready[1], "x", 1);
      for (;;) pause();
    }
    char c = 0;
    [[maybe_unused]] ssize_t n = read(ready[0], &c, 1);
    close(ready[0]);
    close(ready[1]);
  }
  ~LockHolder() {
    if (child_ <= 0) return;
    kill(child_, SIGKILL);
    waitpid(child_, nullptr, 0);
  }
  LockHolder(const LockHolder&) = delete;
  LockHolder& operator=(const LockHolder&) = delete;

 private:
  pid_t child_ = -1;
};

TEST(CommitLock, TidyingUpTriesTheLockOnceAndComesBackLater) {
  TempFolder dir;
  write_bytes(dir / ".tq-staged-9.tmp", "left by a killed program");
  put_pair(dir.path(), kOld);
  {
    LockHolder holder(dir.path());
    Answer tries("lock", 0);
    FileTable t(dir.path());
    EXPECT_EQ(tries.count(), 1) << "the start waited for the lock";
    EXPECT_TRUE(t.exists(kSaveNames.text));
    ASSERT_EQ(t.open(kSaveNames.text, FileMode::Read, 1), 0);
    EXPECT_EQ(tries.count(), 3) << "looking at a file waited for the lock";
    EXPECT_TRUE(std::filesystem::exists(dir / ".tq-staged-9.tmp"));
  }
  FileTable t(dir.path());
  EXPECT_EQ(leftovers(dir.path()), std::vector<std::string>{}) << "tried again once the lock was free";
}

TEST(CommitLock, ASaveWaitsFiveSecondsInAllThenFailsAndLeavesTheOldPair) {
  TempFolder dir;
  put_pair(dir.path(), kOld);
  LockHolder holder(dir.path());
  FileTable t(dir.path());
  const auto start = std::chrono::steady_clock::now();
  EXPECT_NE(write_pair(t), 0);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_GE(seconds, 4.9);
  // Three waits of five seconds each would take 15.
  EXPECT_LT(seconds, 10.0) << "each step of the save waited on its own";
  EXPECT_EQ(pair_in(dir.path()), kOld);
  EXPECT_EQ(leftovers(dir.path()), std::vector<std::string>{});
}

TEST(CommitLock, AnEndRequestCutsTheWaitShort) {
  TempFolder dir;
  put_pair(dir.path(), kOld);
  LockHolder holder(dir.path());
  HeadlessBackend backend(dir.path());
  Platform io(backend);
  std::thread closer([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    backend.console().request_end();  // the close button, or a signal
  });
  const auto start = std::chrono::steady_clock::now();
  EXPECT_THROW(
      {
        io.begin_file_batch();
        io.open_file(kSaveNames.text, FileMode::Write, 1);
        io.write_line(1, "new");
        io.close_file(1);
        io.commit_file_batch();
      },
      ProgramEnd);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  closer.join();
  EXPECT_LT(seconds, 4.0) << "the wait for the lock went on after the end request";
  io.close_all_files();
  EXPECT_EQ(pair_in(dir.path()), kOld);
  EXPECT_EQ(leftovers(dir.path()), std::vector<std::string>{});
}

}  // namespace
}  // namespace tq
