// What a reader of a pair sees while a journal stands beside it: never one
// file of each save. A journal that cannot be finished (a write that fails
// for good, another user's journal in a shared folder) is read through; one
// that cannot even be read keeps the pair from being opened; one planted by
// a user who could not write the files is never played. Also the small
// faults of the file steps, each made real: a failing system call of the
// C library, put in place by the definitions at the end of this file.
#include <dlfcn.h>
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <filesystem>
#include <string>
#include <vector>

#include "commit_pair.h"
#include "crash_support.h"
#include "frame_fixtures.h"
#include "platform/file_table.h"
#include "platform/folder.h"
#include "platform/journal.h"
#include "support.h"

namespace tq::test {
namespace {

// ---- failing system calls -------------------------------------------------------

// The call to fail: on a descriptor whose file name ends with `g_suffix`,
// with `g_error`; for fcntl, only the command `g_fcntl`.
enum class Call { None, Pwrite, Fstat, Fcntl };
std::atomic<Call> g_call{Call::None};
std::string g_suffix;
int g_error = EIO;
int g_fcntl = 0;
std::atomic<int> g_failed{0};
std::vector<int> g_flags_set;  // what F_SETFL was asked, while armed

bool names(int fd, const std::string& suffix) {
  char link[4096];
  const std::string at = "/proc/self/fd/" + std::to_string(fd);
  const ssize_t n = ::readlink(at.c_str(), link, sizeof link);
  return n > 0 && std::string(link, static_cast<std::size_t>(n)).ends_with(suffix);
}

// While it lives, `call` fails on the files named `suffix`.
class Failing {
 public:
  Failing(Call call, std::string suffix, int error = EIO, int fcntl_command = 0) {
    g_suffix = std::move(suffix);
    g_error = error;
    g_fcntl = fcntl_command;
    g_failed = 0;
    g_flags_set.clear();
    g_call = call;
  }
  ~Failing() { g_call = Call::None; }
  Failing(const Failing&) = delete;
  Failing& operator=(const Failing&) = delete;
  int failed() const { return g_failed; }
};

bool fails(Call call, int fd) {
  if (g_call != call || !names(fd, g_suffix)) return false;
  ++g_failed;
  errno = g_error;
  return true;
}

}  // namespace
}  // namespace tq::test

extern "C" {

ssize_t pwrite(int fd, const void* buf, size_t n, off_t at) {
  using Real = ssize_t (*)(int, const void*, size_t, off_t);
  static const auto real = reinterpret_cast<Real>(::dlsym(RTLD_NEXT, "pwrite"));
  if (tq::test::fails(tq::test::Call::Pwrite, fd)) return -1;
  return real(fd, buf, n, at);
}

int fstat(int fd, struct stat* st) noexcept {
  using Real = int (*)(int, struct stat*);
  static const auto real = reinterpret_cast<Real>(::dlsym(RTLD_NEXT, "fstat"));
  if (tq::test::fails(tq::test::Call::Fstat, fd)) return -1;
  return real(fd, st);
}

int fcntl(int fd, int command, ...) {
  using Real = int (*)(int, int, ...);
  static const auto real = reinterpret_cast<Real>(::dlsym(RTLD_NEXT, "fcntl"));
  va_list args;
  va_start(args, command);
  void* argument = va_arg(args, void*);  // an int or a pointer, passed on as it came
  va_end(args);
  using tq::test::g_call;
  if (g_call == tq::test::Call::Fcntl && command == F_SETFL)
    tq::test::g_flags_set.push_back(static_cast<int>(reinterpret_cast<std::intptr_t>(argument)));
  if (command == tq::test::g_fcntl && tq::test::fails(tq::test::Call::Fcntl, fd)) return -1;
  return real(fd, command, argument);
}

}  // extern "C"

namespace tq::test {
namespace {

constexpr uid_t kOwner = 1111;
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

std::string save_journal() { return journal_name({kSaveNames.text, kSaveNames.binary}); }

// The journal of a save of kNew over kOld.
std::string new_pair_journal() {
  std::vector<Change> changes(2);
  changes[0].cut = true;
  changes[0].write(0, *kNew.text);
  changes[1].write(0, le_bytes(9.0f));
  return journal_bytes({kSaveNames.text, kSaveNames.binary}, changes);
}

// What a save killed between its two files left: the new text file, the
// old binary file, and the whole journal.
void half_save(const std::filesystem::path& dir) {
  put_pair(dir, {kNew.text, kOld.binary});
  write_bytes(dir / save_journal(), new_pair_journal());
}

// The pair as a program reads it: the text file's first field and the
// float at position 1 of the binary file (-1 for a file that cannot be opened).
struct Read {
  std::string line;
  float value = 0;
  int text_error = 0, binary_error = 0;
  bool operator==(const Read&) const = default;
};

Read read_pair(FileTable& t) {
  Read r;
  t.pair(kSaveNames.text, kSaveNames.binary);
  if (!t.exists(kSaveNames.text)) r.line = "(none)";
  if ((r.text_error = t.open(kSaveNames.text, FileMode::Read, 1)) == 0) t.read_field(1, r.line);
  t.close(1);
  if ((r.binary_error = t.open(kSaveNames.binary, FileMode::Positional, 2)) == 0) t.read_float_at(2, 1, r.value);
  t.close(2);
  return r;
}

void PrintTo(const Read& r, std::ostream* out) {
  *out << '"' << r.line << "\" " << r.value << " (errors " << r.text_error << ", " << r.binary_error << ")";
}

const Read kReadsNew = {"new", 9.0f, 0, 0};
const Read kReadsOld = {"old", 1.0f, 0, 0};

// A child's verdict as its exit code: 0 when `got` is `want`.
int verdict(const Read& got, const Read& want) {
  if (got == want) return 0;
  std::fprintf(stderr, "read %s %g (errors %d, %d)\n", got.line.c_str(), got.value, got.text_error, got.binary_error);
  return 1;
}

// ---- a journal that cannot be played --------------------------------------------------

TEST(JournalReaders, AJournalWhoseWriteFailsForGoodIsReadThroughNeverHalf) {
  TempFolder dir;
  half_save(dir.path());
  {
    Failing binary_writes(Call::Pwrite, kSaveNames.binary);
    FileTable t(dir.path());
    EXPECT_EQ(read_pair(t), kReadsNew);
    EXPECT_GT(binary_writes.failed(), 0) << "the journal was never played";
    // A save fails, and the pair still reads through the journal.
    EXPECT_EQ(write_pair(t, "later", 5.0f), err::kPathFileAccessError);
    EXPECT_EQ(read_pair(t), kReadsNew);
    // Nor is a file of the pair written in place under the journal.
    ASSERT_EQ(t.open(kSaveNames.binary, FileMode::Positional, 2), 0);
    EXPECT_EQ(t.write_float_at(2, 1, 5.0f), err::kPathFileAccessError);
    t.close(2);
    EXPECT_TRUE(whole_journal(dir.path()));
    EXPECT_EQ(pair_in(dir.path()), (Pair{kNew.text, kOld.binary}));
  }
  // Once the file can be written, the next access finishes the journal.
  FileTable t(dir.path());
  EXPECT_EQ(pair_in(dir.path()), kNew);
  EXPECT_EQ(leftovers(dir.path()), std::vector<std::string>{});
}

// ---- another user's journal ---------------------------------------------------------

// A sticky shared folder, the text file of one user and the binary file of
// another, both 0666, and the half save of the first.
void shared_half_save(const std::filesystem::path& dir, mode_t journal_mode) {
  ASSERT_EQ(chmod(dir.c_str(), 01777), 0);
  half_save(dir);
  ASSERT_EQ(chown((dir / kSaveNames.text).c_str(), kOwner, kOwner), 0);
  ASSERT_EQ(chown((dir / kSaveNames.binary).c_str(), kPlayer, kPlayer), 0);
  ASSERT_EQ(chown((dir / save_journal()).c_str(), kOwner, kOwner), 0);
  for (const std::string& name : {kSaveNames.text, kSaveNames.binary}) ASSERT_EQ(chmod((dir / name).c_str(), 0666), 0);
  ASSERT_EQ(chmod((dir / save_journal()).c_str(), journal_mode), 0);
}

TEST(JournalReaders, AnotherUsersJournalInASharedFolderIsPlayedOrReadThrough) {
  if (geteuid() != 0) GTEST_SKIP() << "making files of other users needs root";
  TempFolder dir;
  shared_half_save(dir.path(), 0644);
  // The second user plays it (the files are theirs to write), but may not
  // remove it: the pair reads new, and saves fail until its owner starts.
  EXPECT_EQ(as_user(kPlayer, [&] {
              FileTable t(dir.path());
              const int read = verdict(read_pair(t), kReadsNew);
              return read ? read : write_pair(t, "later", 5.0f) == err::kPermissionDenied ? 0 : 2;
            }),
            0);
  EXPECT_EQ(pair_in(dir.path()), kNew);
  EXPECT_TRUE(whole_journal(dir.path()));
  EXPECT_EQ(as_user(kOwner, [&] {
              FileTable t(dir.path());
              return 0;
            }),
            0);
  EXPECT_EQ(leftovers(dir.path()), std::vector<std::string>{});
  EXPECT_EQ(as_user(kPlayer, [&] {
              FileTable t(dir.path());
              return write_pair(t);
            }),
            0);
}

TEST(JournalReaders, AJournalThatCannotBeReadKeepsThePairFromBeingOpened) {
  if (geteuid() != 0) GTEST_SKIP() << "making files of other users needs root";
  TempFolder dir;
  shared_half_save(dir.path(), 0600);  // as the game wrote them before
  EXPECT_EQ(as_user(kPlayer, [&] {
              FileTable t(dir.path());
              const Read refused = {"", 0.0f, err::kPermissionDenied, err::kPermissionDenied};
              const int read = verdict(read_pair(t), refused);
              return read ? read : write_pair(t, "later", 5.0f) == err::kPermissionDenied ? 0 : 2;
            }),
            0);
  EXPECT_EQ(pair_in(dir.path()), (Pair{kNew.text, kOld.binary})) << "touched by a program that could not read the journal";
  EXPECT_TRUE(whole_journal(dir.path()));

  // One file of a batch kept from being opened so: the batch lands nothing.
  const PairNames ann = {"Ann qmk save a.dat", "Ann qmk save b.dat"};
  put_pair(dir.path(), kOld, ann);
  for (const std::string& name : {ann.text, ann.binary}) ASSERT_EQ(chmod((dir / name).c_str(), 0666), 0);
  const std::string alone = journal_name({ann.text});
  write_bytes(dir / alone, "a journal of the text file alone");
  ASSERT_EQ(chown((dir / alone).c_str(), kOwner, kOwner), 0);
  ASSERT_EQ(chmod((dir / alone).c_str(), 0600), 0);
  EXPECT_EQ(as_user(kPlayer, [&] {
              FileTable t(dir.path());
              t.pair(ann.text, ann.binary);
              t.begin_batch();
              const int refused = t.open(ann.text, FileMode::Write, 1);
              const int opened = t.open(ann.binary, FileMode::Positional, 2);
              t.write_float_at(2, 1, 5.0f);
              t.close(2);
              return refused == err::kPermissionDenied && opened == 0 && t.commit_batch() == 0 ? 0 : 1;
            }),
            0);
  EXPECT_EQ(pair_in(dir.path(), ann), kOld);
}

TEST(JournalReaders, AJournalPlantedByAUserWhoCouldNotWriteTheFilesIsNeverPlayed) {
  if (geteuid() != 0) GTEST_SKIP() << "making files of other users needs root";
  TempFolder dir;
  ASSERT_EQ(chmod(dir.path().c_str(), 01777), 0);
  put_pair(dir.path(), kOld);
  for (const std::string& name : {kSaveNames.text, kSaveNames.binary}) {
    ASSERT_EQ(chown((dir / name).c_str(), kPlayer, kPlayer), 0);
    ASSERT_EQ(chmod((dir / name).c_str(), 0644), 0);
  }
  write_bytes(dir / save_journal(), new_pair_journal());
  ASSERT_EQ(chown((dir / save_journal()).c_str(), kOwner, kOwner), 0);
  EXPECT_EQ(as_user(kPlayer, [&] {
              FileTable t(dir.path());
              return verdict(read_pair(t), kReadsOld);
            }),
            0);
  EXPECT_EQ(pair_in(dir.path()), kOld);
}

// Who may have written a journal decides whether it is played: its owner
// must be able to write both files (as their owner, through their group, or
// as anyone), and no one else may have changed it.
TEST(JournalReaders, AJournalIsPlayedOnlyWhereItsOwnerMayWriteBothFiles) {
  if (geteuid() != 0) GTEST_SKIP() << "making files of other users needs root";
  constexpr uid_t kDaemon = 1, kNobody = 65534;  // daemon's own group is daemon (1)
  const struct {
    const char* what;
    uid_t owner;
    mode_t journal_mode, text_mode, binary_mode;
    uid_t text_owner;
    bool played;
  } kCases[] = {
      {"a member of the files' group, which may write them", kDaemon, 0644, 0664, 0664, 0, true},
      {"a user outside the files' group", kNobody, 0644, 0664, 0664, 0, false},
      {"anyone may write both files", kNobody, 0644, 0666, 0666, 0, true},
      {"one file only others' to write", kNobody, 0644, 0666, 0644, 0, false},
      {"the owner of one file (who may make it writable), anyone may write the other", kNobody, 0644, 0444, 0666,
       kNobody, true},
      {"a journal others may change", kNobody, 0666, 0666, 0666, 0, false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    TempFolder dir;
    half_save(dir.path());
    ASSERT_EQ(chown((dir / kSaveNames.text).c_str(), c.text_owner, kDaemon), 0);
    ASSERT_EQ(chown((dir / kSaveNames.binary).c_str(), 0, kDaemon), 0);
    ASSERT_EQ(chmod((dir / kSaveNames.text).c_str(), c.text_mode), 0);
    ASSERT_EQ(chmod((dir / kSaveNames.binary).c_str(), c.binary_mode), 0);
    ASSERT_EQ(chown((dir / save_journal()).c_str(), c.owner, c.owner), 0);
    ASSERT_EQ(chmod((dir / save_journal()).c_str(), c.journal_mode), 0);
    FileTable t(dir.path());
    const Read as_it_stands = {"new", 1.0f, 0, 0};
    const Pair half = {kNew.text, kOld.binary};
    EXPECT_EQ(read_pair(t), c.played ? kReadsNew : as_it_stands);
    EXPECT_EQ(pair_in(dir.path()), c.played ? kNew : half);
    EXPECT_EQ(std::filesystem::exists(dir / save_journal()), !c.played);
  }
}

// A record of the game's earlier, never released format, planted in a
// shared folder by another user: nothing reads it.
TEST(JournalReaders, ARecordOfTheEarlierFormatTouchesNothing) {
  if (geteuid() != 0) GTEST_SKIP() << "making files of other users needs root";
  TempFolder dir;
  ASSERT_EQ(chmod(dir.path().c_str(), 01777), 0);
  put_pair(dir.path(), kOld);
  for (const std::string& name : {kSaveNames.text, kSaveNames.binary})
    ASSERT_EQ(chown((dir / name).c_str(), kPlayer, kPlayer), 0);
  std::string record = "tamberlow commit 2\n";
  for (const std::string& field : {std::string(".tq-staged-1.tmp"), kSaveNames.text, std::string(".tq-staged-2.tmp"),
                                   std::string(".tq-staged-3.tmp"), kSaveNames.text, std::string(),
                                   std::string(".tq-staged-4.tmp"), kSaveNames.binary, std::string()})
    record += field + '\0';
  write_bytes(dir / ".tq-commit-1.rec", record + "end\n");
  ASSERT_EQ(chown((dir / ".tq-commit-1.rec").c_str(), kOwner, kOwner), 0);
  EXPECT_EQ(as_user(kPlayer, [&] {
              FileTable t(dir.path());
              const int read = verdict(read_pair(t), kReadsOld);
              return read ? read : write_pair(t) ? 2 : 0;
            }),
            0);
  EXPECT_EQ(pair_in(dir.path()), kNew);
}

// ---- the start ---------------------------------------------------------------------

TEST(JournalReaders, TheStartFinishesAJournalBesideItsPairInACrowdedFolder) {
  TempFolder dir(kInMemory);
  for (int i = 0; i < 5000; ++i) write_bytes(dir / ("Player" + std::to_string(i) + " qmk save a.dat"), "x\r\n");
  half_save(dir.path());
  { FileTable t(dir.path()); }
  EXPECT_EQ(pair_in(dir.path()), kNew) << "the start left the journal";
  EXPECT_EQ(leftovers(dir.path()), std::vector<std::string>{});
}

// ---- small faults of the file steps ---------------------------------------------

TEST(FileStepFaults, AFailingFcntlNeverTurnsOnOtherFlags) {
  TempFolder dir;
  put_pair(dir.path(), kOld);
  FileTable t(dir.path());
  {
    Failing flags(Call::Fcntl, ".dat", EIO, F_GETFL);
    write_pair(t);
    for (int set : g_flags_set) EXPECT_EQ(set & (O_APPEND | O_NONBLOCK), 0) << "F_SETFL " << std::hex << set;
  }
  EXPECT_TRUE(pair_in(dir.path()) == kNew || pair_in(dir.path()) == kOld);
  EXPECT_EQ(read_pair(t).value, pair_in(dir.path()) == kNew ? 9.0f : 1.0f);
}

TEST(FileStepFaults, ALockThatFailsForAnotherReasonThanNoLocksFailsTheSave) {
  static int error;
  const struct {
    int error;
    int saves;  // the save's result
  } kCases[] = {{EIO, err::kPathFileAccessError}, {ENOMEM, err::kPathFileAccessError}, {EBADF, err::kPathFileAccessError},
                {ENOLCK, 0}, {EINVAL, 0}, {EOPNOTSUPP, 0}, {ENOSYS, 0}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(strerror(c.error));
    TempFolder dir;
    put_pair(dir.path(), kOld);
    FileTable t(dir.path());
    error = c.error;
    set_file_step_hook([](const FileStep& s) { return s.kind == Step::Lock ? error : 0; });
    EXPECT_EQ(write_pair(t), c.saves);
    set_file_step_hook(nullptr);
    EXPECT_EQ(pair_in(dir.path()), c.saves ? kOld : kNew);
    EXPECT_EQ(leftovers(dir.path()), std::vector<std::string>{});
  }
}

TEST(FileStepFaults, AWriteThatFailsWithEbusyIsAnAccessErrorNotALockWait) {
  TempFolder dir;
  put_pair(dir.path(), kOld);
  FileTable t(dir.path());
  set_file_step_hook([](const FileStep& s) { return s.kind == Step::Write && s.name.ends_with(".journal") ? EBUSY : 0; });
  EXPECT_EQ(write_pair(t), err::kPathFileAccessError);
  set_file_step_hook(nullptr);
  EXPECT_EQ(pair_in(dir.path()), kOld);
}

// A save that fails before it is decided, with its journal made whole but
// not removable: the box said it failed, so it never lands later.
TEST(FileStepFaults, AFailedSaveWhoseJournalCannotBeRemovedNeverLandsLater) {
  TempFolder dir;
  put_pair(dir.path(), kOld);
  FileTable t(dir.path());
  set_file_step_hook([](const FileStep& s) {
    if (s.kind == Step::SyncFolder) return EIO;
    return s.kind == Step::Remove && s.name.ends_with(".journal") ? EIO : 0;
  });
  EXPECT_EQ(write_pair(t), err::kPathFileAccessError);
  set_file_step_hook(nullptr);
  EXPECT_EQ(read_pair(t), kReadsOld);
  EXPECT_EQ(pair_in(dir.path()), kOld);
  EXPECT_EQ(leftovers(dir.path()), std::vector<std::string>{});
}

TEST(FileStepFaults, AJournalThatCannotBeLookedAtOnceMadeIsRemovedAgain) {
  TempFolder dir;
  put_pair(dir.path(), kOld);
  FileTable t(dir.path());
  {
    Failing journal(Call::Fstat, ".journal");
    EXPECT_NE(write_pair(t), 0);
    EXPECT_GT(journal.failed(), 0);
  }
  EXPECT_EQ(leftovers(dir.path()), std::vector<std::string>{});
  EXPECT_EQ(pair_in(dir.path()), kOld);
}

}  // namespace
}  // namespace tq::test
