// Files written together (a character's two save files, the high-score
// table's two files) reach the disk together, through a journal:
//
//   1. under the folder's lock, a journal left for any of the files is
//      finished first (it is older);
//   2. a journal holding the runs of bytes the batch writes (and, for a file
//      written anew, the length it ends at) is made and made durable, with
//      its folder entry: from here on the batch is decided;
//   3. the runs are written into the files themselves (so they keep their
//      owner, mode and links), and each file is made durable;
//   4. the journal is removed.
//
// The journal's name follows from the names of its files (".tq-", a hash,
// ".journal"), and it holds no file name: it can only ever concern its own
// files. It ends in a checksum over those names and its bytes, so that a
// torn journal (cut by a kill or a power loss) is told from a whole one.
//
// Before a file of a known set (a declared pair, or the file alone) is
// opened or looked at, a journal standing for the set is finished: a whole
// one played (playing is idempotent: cut short, it is played again), a torn
// one removed. An entry that is no journal of ours (a folder, a FIFO, a
// link, a file over 16 MiB or of another user) is never read, removed or
// played: the set's files are read as they stand, and a commit of them fails.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/folder.h"

namespace tq {

// What a batch does to one file: runs of bytes written, and for a file
// written anew (write mode), the length it is cut to.
struct Change {
  bool cut = false;
  std::uint64_t length = 0;
  std::map<std::uint64_t, std::string> runs;  // by offset; no two overlap or touch

  void write(std::uint64_t offset, std::string_view bytes);
  // Lays the runs over `out`, which holds the file's bytes from `offset`.
  void lay_over(std::uint64_t offset, std::string& out) const;
};

// A batch: the files it writes, by name. Its files end before 2 GiB.
using Changes = std::map<std::string, Change>;
inline constexpr std::uint64_t kBatchFileLimit = std::uint64_t{1} << 31;

// The journal of a set of files (their names sorted), and its bytes.
std::string journal_name(const std::vector<std::string>& names);
std::string journal_bytes(const std::vector<std::string>& names, const std::vector<Change>& changes);
// False for a torn journal, or one made for other files.
bool read_journal(std::string_view bytes, const std::vector<std::string>& names, std::vector<Change>& changes);

// A commit record of the previous version of the game (old_records.cpp).
struct OldRecord {
  struct Move {
    std::string staged, real, backup;
  };
  std::string name;
  std::vector<Move> moves;
};
// At the start, under the folder's lock: the whole records, after removing
// staged files that no record names and no running program holds.
std::vector<OldRecord> tidy_old_entries(Folder& folder, const std::vector<std::string>& names);
// Under the lock: carries a whole record out; 0 when it is gone.
int finish_old_record(Folder& folder, const OldRecord& record);

class Journal {
 public:
  explicit Journal(Folder& folder) : folder_(folder) {}

  // At the start of the program: what the previous version left, and each
  // journal that stands beside the files it concerns, are finished (when
  // the lock is free: otherwise at the next access).
  void start();
  // `names` are written together (the caller's pair).
  void declare(std::vector<std::string> names);
  // Before `name` is opened or looked at: the journals of its sets finished.
  void settle(const std::string& name);
  // Steps 1 to 4 above: 0 when the new files stand, or an errno value. A
  // failure before the journal is durable leaves the old files; one after
  // leaves the journal for the next access to finish.
  int commit(const Changes& batch);

 private:
  struct Files;
  std::vector<std::vector<std::string>> sets_of(const std::string& name) const;
  bool old_record_for(const std::vector<std::string>& names, const OldRecord& record) const;
  int finish(const std::vector<std::string>& names);  // under the lock
  int play(const std::vector<std::string>& names, const std::vector<Change>& changes, Files& files);

  Folder& folder_;
  std::vector<std::vector<std::string>> sets_;
  std::vector<OldRecord> old_records_;
};

}  // namespace tq
