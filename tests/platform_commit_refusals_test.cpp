// A commit beside other users and programs: an entry in the way of a
// pair's journal fails that pair's saves alone and is never touched; a
// shared sticky folder is left as it was found; a folder the player may not
// write to, holding files the player may, still saves; a held lock costs
// one wait of 5 seconds.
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
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "commit_pair.h"
#include "crash_support.h"
#include "frame_fixtures.h"
#include "platform/file_table.h"
#include "platform/folder.h"
#include "platform/headless_backend.h"
#include "platform/journal.h"
#include "platform/platform.h"
#include "support.h"

namespace tq {
namespace {

using test::folder_listing;
using test::kNew;
using test::kOld;
using test::kSaveNames;
using test::kTableNames;
using test::le_bytes;
using test::leftovers;
using test::Pair;
using test::pair_in;
using test::PairNames;
using test::put_pair;
using test::read_bytes;
using test::start_again;
using test::TempFolder;
using test::write_bytes;
using test::write_pair;

const PairNames kAnn = {"Ann qmk save a.dat", "Ann qmk save b.dat"};

std::string save_journal(const PairNames& names = kSaveNames) { return journal_name({names.text, names.binary}); }

// A whole journal for `names` that writes `line` as the text file.
std::string journal_writing(const std::string& line, const PairNames& names = kSaveNames) {
  std::vector<Change> changes(2);
  changes[0].cut = true;
  changes[0].write(0, line + "\r\n");
  changes[1].write(0, le_bytes(5.0f));
  return journal_bytes({names.text, names.binary}, changes);
}

constexpr uid_t kOwner = 1111;
constexpr uid_t kOtherOwner = 2222;
constexpr uid_t kPlayer = 3333;

// Runs `work` in a child as the user `uid`; its exit code.
template <class Work>
int as_user(uid_t uid, Work work) {
  const pid_t child = fork();
  if (child == 0) {
    if (setgroups(0, nullptr) != 0 || setgid(uid) != 0 || setuid(uid) != 0) _exit(100);
    _exit(work());
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 200;
}

// ---- entries in the way ------------------------------------------------------

enum class Planted { Folder, Fifo, Link, Oversized, OtherUsers };

TEST(JournalInTheWay, AnEntryUnderAPairsJournalNameFailsThatPairsSavesAloneAndIsNeverTouched) {
  const struct {
    Planted kind;
    const char* what;
    int error;
  } kCases[] = {
      {Planted::Folder, "a folder", err::kPathFileAccessError},
      {Planted::Fifo, "a FIFO", err::kPathFileAccessError},
      {Planted::Link, "a link to a whole journal", err::kPathFileAccessError},
      {Planted::Oversized, "a file over 16 MiB", err::kPathFileAccessError},
      {Planted::OtherUsers, "another user's whole journal", err::kPermissionDenied},
  };
  alarm(60);  // a FIFO opened for reading would block for ever: fail loudly instead
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    if (c.kind == Planted::OtherUsers && geteuid() != 0) continue;  // making files of other users needs root
    TempFolder outside;
    TempFolder dir;
    put_pair(dir.path(), kOld);
    put_pair(dir.path(), kOld, kAnn);
    const std::filesystem::path entry = dir / save_journal();
    switch (c.kind) {
      case Planted::Folder: std::filesystem::create_directory(entry); break;
      case Planted::Fifo: ASSERT_EQ(mkfifo(entry.c_str(), 0600), 0); break;
      case Planted::Link:
        write_bytes(outside / "j", journal_writing("evil"));
        std::filesystem::create_symlink(outside / "j", entry);
        break;
      case Planted::Oversized: write_bytes(entry, std::string((16 << 20) + 1, 'x')); break;
      case Planted::OtherUsers:
        write_bytes(entry, journal_writing("evil"));
        ASSERT_EQ(chown(entry.c_str(), kOwner, kOwner), 0);
        break;
    }
    const auto type = std::filesystem::symlink_status(entry).type();
    const std::string bytes = std::filesystem::is_regular_file(entry) ? read_bytes(entry) : "";

    FileTable t(dir.path());
    t.pair(kSaveNames.text, kSaveNames.binary);
    // The pair reads as it stands...
    EXPECT_TRUE(t.exists(kSaveNames.text));
    std::string line;
    ASSERT_EQ(t.open(kSaveNames.text, FileMode::Read, 1), 0);
    EXPECT_EQ(t.read_field(1, line), 0);
    EXPECT_EQ(line, "old");
    t.close(1);
    // ... another pair saves as ever, and this pair's save fails.
    EXPECT_EQ(write_pair(t, "new", 9.0f, kAnn), 0);
    EXPECT_EQ(pair_in(dir.path(), kAnn), kNew);
    EXPECT_EQ(write_pair(t), c.error);
    EXPECT_EQ(pair_in(dir.path()), kOld);
    start_again(dir.path());
    EXPECT_EQ(pair_in(dir.path()), kOld);
    EXPECT_EQ(std::filesystem::symlink_status(entry).type(), type);
    if (!bytes.empty()) {
      EXPECT_EQ(read_bytes(entry), bytes);
    }
    if (c.kind == Planted::Link) {
      EXPECT_EQ(read_bytes(outside / "j"), journal_writing("evil"));
    }
  }
  alarm(0);

  // A whole journal made for another pair, under this pair's name, is torn
  // for this pair: it goes, and writes nothing.
  TempFolder dir;
  put_pair(dir.path(), kOld);
  put_pair(dir.path(), kOld, kAnn);
  write_bytes(dir / save_journal(), journal_writing("evil", kAnn));
  start_again(dir.path());
  EXPECT_EQ(pair_in(dir.path()), kOld);
  EXPECT_EQ(pair_in(dir.path(), kAnn), kOld);
  EXPECT_EQ(leftovers(dir.path()), std::vector<std::string>{});
}

// ---- other users' files ------------------------------------------------------

TEST(JournalShared, ASaveInAStickyFolderOfOtherUsersFilesLeavesTheFolderAsItFoundIt) {
  if (geteuid() != 0) GTEST_SKIP() << "making files of other users needs root";
  TempFolder dir;
  ASSERT_EQ(chmod(dir.path().c_str(), 01777), 0);
  put_pair(dir.path(), kOld);
  ASSERT_EQ(chown((dir / kSaveNames.text).c_str(), kOwner, kOwner), 0);
  ASSERT_EQ(chown((dir / kSaveNames.binary).c_str(), kOtherOwner, kOtherOwner), 0);
  for (const std::string& name : {kSaveNames.text, kSaveNames.binary}) ASSERT_EQ(chmod((dir / name).c_str(), 0666), 0);
  const std::vector<std::string> before = folder_listing(dir.path());
  for (int round = 0; round < 3; ++round) {
    EXPECT_EQ(as_user(kPlayer, [&] {
                FileTable t(dir.path());
                return write_pair(t);
              }),
              0);
  }
  EXPECT_EQ(pair_in(dir.path()), kNew);
  EXPECT_EQ(folder_listing(dir.path()), before);
  const std::pair<std::string, uid_t> owners[] = {{kSaveNames.text, kOwner}, {kSaveNames.binary, kOtherOwner}};
  for (const auto& [name, owner] : owners) {
    struct stat st{};
    ASSERT_EQ(stat((dir / name).c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, owner) << name;
    EXPECT_EQ(st.st_gid, owner) << name;
    EXPECT_EQ(st.st_mode & 07777, 0666u) << name;
  }
}

TEST(JournalShared, AFolderThePlayerMayNotWriteToStillSavesAndRecordsAHighScore) {
  if (geteuid() != 0) GTEST_SKIP() << "making files of other users needs root";
  TempFolder dir;
  put_pair(dir.path(), kOld);
  write_bytes(dir / kTableNames.text, test::crlf_lines(std::vector<std::string>(8, "")));
  write_bytes(dir / kTableNames.binary, std::string(35, '\0'));
  for (const std::string& name : {kSaveNames.text, kSaveNames.binary, kTableNames.text, kTableNames.binary}) {
    ASSERT_EQ(chown((dir / name).c_str(), kOwner, kOwner), 0);
    ASSERT_EQ(chmod((dir / name).c_str(), 0666), 0);
  }
  ASSERT_EQ(chown(dir.path().c_str(), kOwner, kOwner), 0);
  ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
  const std::vector<std::string> before = folder_listing(dir.path());

  EXPECT_EQ(as_user(kPlayer, [&] {
              FileTable t(dir.path());
              return write_pair(t);
            }),
            0);
  EXPECT_EQ(pair_in(dir.path()), kNew);
  EXPECT_EQ(as_user(kPlayer, [&] {
              HeadlessBackend backend(dir.path());
              Platform io(backend);
              Game game{State{}, io};
              game.s.play.score = 500;
              backend.type("Zed\r");
              run_game(game, Screen::HighScore);
              return static_cast<int>(backend.boxes.size());
            }),
            0);
  EXPECT_TRUE(read_bytes(dir / kTableNames.text).starts_with("Zed\r\n"));
  EXPECT_EQ(read_bytes(dir / kTableNames.binary).substr(3, 4), le_bytes(500.0f));
  EXPECT_EQ(folder_listing(dir.path()), before);

  // A journal that stands and cannot be removed holds any later save back:
  // played over a later save made in place, it would undo it.
  write_bytes(dir / save_journal(), journal_writing("decided"));
  ASSERT_EQ(chown((dir / save_journal()).c_str(), kPlayer, kPlayer), 0);
  EXPECT_EQ(as_user(kPlayer, [&] {
              FileTable t(dir.path());
              return write_pair(t, "later");
            }),
            err::kPermissionDenied);
  EXPECT_EQ(read_bytes(dir / kSaveNames.text), "decided\r\n") << "the journal was played";
  EXPECT_TRUE(std::filesystem::exists(dir / save_journal()));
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

// The milliseconds each lock taken may wait, while it lives.
class LockWaits {
 public:
  LockWaits() {
    waits().clear();
    set_file_step_hook([](const FileStep& s) {
      if (s.kind == Step::Lock) waits().push_back(s.at);
      return 0;
    });
  }
  ~LockWaits() { set_file_step_hook(nullptr); }
  static std::vector<std::int64_t>& waits() {
    static std::vector<std::int64_t> w;
    return w;
  }
};

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

TEST(JournalLock, ASaveWaitsFiveSecondsOnceThenFailsWithPermissionDenied) {
  TempFolder dir;
  put_pair(dir.path(), kOld);
  FileTable t(dir.path());
  {
    LockHolder holder(dir.path());
    LockWaits waits;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(write_pair(t), err::kPermissionDenied);
    EXPECT_GE(seconds_since(start), 4.9);
    // Until this program has the lock again, it only tries it.
    EXPECT_EQ(write_pair(t), err::kPermissionDenied);
    EXPECT_EQ(LockWaits::waits(), (std::vector<std::int64_t>{5000, 0}));
    EXPECT_EQ(pair_in(dir.path()), kOld);
    EXPECT_EQ(leftovers(dir.path()), std::vector<std::string>{});
  }
  LockWaits waits;
  EXPECT_EQ(write_pair(t), 0);
  EXPECT_EQ(write_pair(t), 0);
  EXPECT_EQ(LockWaits::waits(), (std::vector<std::int64_t>{0, 5000}));
  EXPECT_EQ(pair_in(dir.path()), kNew);
}

TEST(JournalLock, AFirstHighScoreVisitWaitsOnceNotOncePerBatch) {
  TempFolder dir;
  LockHolder holder(dir.path());
  HeadlessBackend backend(dir.path());
  Platform io(backend);
  Game game{State{}, io};
  LockWaits waits;
  const auto start = std::chrono::steady_clock::now();
  run_game(game, Screen::HighScore);  // ends at the "Try again?" wait
  EXPECT_GE(seconds_since(start), 4.9);
  EXPECT_EQ(LockWaits::waits(), (std::vector<std::int64_t>{5000, 0}));
  ASSERT_GE(backend.boxes.size(), 2u);
  EXPECT_EQ(backend.boxes.front().number, err::kPermissionDenied);
  EXPECT_EQ(backend.boxes.back().number, err::kPermissionDenied);
  EXPECT_EQ(leftovers(dir.path()), std::vector<std::string>{});
}

TEST(JournalLock, AnEndRequestCutsTheWaitShort) {
  alarm(120);  // a wait that the request does not cut would last an hour: fail loudly instead
  TempFolder dir;
  put_pair(dir.path(), kOld);
  LockHolder holder(dir.path());
  {
    FileTable t(dir.path());
    t.set_lock_wait(std::chrono::hours(1));
    std::atomic<bool> stop{false};
    t.set_stop_check([&] { return stop.load(); });
    std::thread closer([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      stop = true;
    });
    EXPECT_EQ(write_pair(t), err::kPermissionDenied);
    closer.join();
  }
  // The platform asks its end request (the close button, a signal).
  HeadlessBackend backend(dir.path());
  Platform io(backend);
  std::thread closer([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    backend.console().request_end();
  });
  EXPECT_THROW(
      {
        io.file_pair(kSaveNames.text, kSaveNames.binary);
        io.begin_file_batch();
        io.open_file(kSaveNames.text, FileMode::Write, 1);
        io.write_line(1, "new");
        io.close_file(1);
        io.commit_file_batch();
      },
      ProgramEnd);
  closer.join();
  io.close_all_files();
  alarm(0);
  EXPECT_EQ(pair_in(dir.path()), kOld);
  EXPECT_EQ(leftovers(dir.path()), std::vector<std::string>{});
}

TEST(JournalLock, TheStartTriesTheLockOnceAndFinishesLater) {
  TempFolder dir;
  put_pair(dir.path(), kOld);
  write_bytes(dir / save_journal(), journal_writing("decided"));
  {
    LockHolder holder(dir.path());
    LockWaits waits;
    FileTable t(dir.path());
    EXPECT_EQ(LockWaits::waits(), std::vector<std::int64_t>{0}) << "the start waited for the lock";
    EXPECT_EQ(pair_in(dir.path()), kOld);
  }
  // The next start finds the journal beside its two files and plays it
  // before the game names them.
  { FileTable t(dir.path()); }
  EXPECT_EQ(read_bytes(dir / kSaveNames.text), "decided\r\n");
  EXPECT_EQ(leftovers(dir.path()), std::vector<std::string>{});
}

TEST(JournalRefusals, AFolderThatCannotBeSyncedOrLockedStillSaves) {
  static Step kind;
  static int error, count;
  for (const auto& [k, e] : {std::pair{Step::SyncFolder, EINVAL}, std::pair{Step::Lock, ENOLCK}}) {
    SCOPED_TRACE(test::step_name(k));
    kind = k;
    error = e;
    count = 0;
    TempFolder dir;
    put_pair(dir.path(), kOld);
    set_file_step_hook([](const FileStep& s) { return s.kind == kind ? (++count, error) : 0; });
    FileTable t(dir.path());
    EXPECT_EQ(write_pair(t), 0);
    set_file_step_hook(nullptr);
    EXPECT_GT(count, 0);
    EXPECT_EQ(pair_in(dir.path()), kNew);
    EXPECT_EQ(leftovers(dir.path()), std::vector<std::string>{});
  }
}

}  // namespace
}  // namespace tq
