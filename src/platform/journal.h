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
// one removed. A whole one that cannot be finished (a write fails, another
// program holds the lock, it cannot be removed) is read through: the files
// read as it makes them. One that cannot be read keeps the set's files from
// being opened at all.
//
// Only a journal that could have been written by someone who may write the
// files is ever read: one of our own user, or of a user who may write both
// files of its set (so it does nothing its owner could not do directly), a
// regular file with one link that no one else may change. Any other entry
// under the name (a folder, a FIFO, a link, a file over 16 MiB, another
// user's planted file) is never read, removed or played: the set's files
// read as they stand, and a commit of them fails.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/folder.h"

namespace tq {

// What a batch does to one file: runs of bytes written, and for a file
// written anew (write mode), the length it is cut to. The runs of a file
// written anew cover it whole, from 0 to its length.
struct Change {
  bool cut = false;
  std::uint64_t length = 0;
  std::map<std::uint64_t, std::string> runs;  // by offset; no two overlap or touch

  void write(std::uint64_t offset, std::string_view bytes);
  // Lays the change over `out`, which holds the file's bytes from `offset`
  // (past the length of a file written anew: zeros).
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

class Journal {
 public:
  explicit Journal(Folder& folder) : folder_(folder) {}

  // At the start of the program (when the lock is free): the journal of
  // each file, and of each file with its `partner` ("" for none), is
  // finished, so that every journal beside its files is.
  void start(std::string (*partner)(const std::string&));
  // `names` are written together (the caller's pair).
  void declare(std::vector<std::string> names);
  // Before `name` is opened or looked at: the journals of its sets
  // finished. 0, or the error that keeps its files from being read.
  int settle(const std::string& name);
  // After settle: what a journal that stays makes of the file, or null,
  // and `error`, why it stays.
  const Change* through(const std::string& name, int& error) const;
  // Steps 1 to 4 above: 0 when the new files stand, or an errno value
  // (kLockBusy: another program held the lock too long). A failure before
  // the journal is durable leaves the old files; one after leaves the
  // journal for the next access to finish.
  int commit(const Changes& batch);

 private:
  struct Files;
  std::vector<std::vector<std::string>> sets_of(const std::string& name) const;
  // Under the lock when `may_change`: 0 once no journal stands for `names`.
  // Otherwise `through` gets a whole journal's changes, and `blocked` says
  // whether the files may not be read at all.
  int finish(const std::vector<std::string>& names, bool may_change, std::vector<Change>* through = nullptr,
             bool* blocked = nullptr);
  int play(const std::vector<std::string>& names, const std::vector<Change>& changes, Files& files);

  Folder& folder_;
  std::vector<std::vector<std::string>> sets_;
  std::map<std::string, std::pair<Change, int>> through_;
};

}  // namespace tq
