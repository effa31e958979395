// Files written together (the two files of a save, the two of the
// high-score table) reach their real names together, whenever the process
// is killed and whatever step the file system refuses:
//
//   1. each is written to a staged file of its own beside the real one and
//      made durable (the caller's part);
//   2. under the folder's lock, every commit record already in the folder
//      is finished first, so that commits land in the order they were made;
//   3. each real file that will be replaced gets a second name (a backup);
//   4. a commit record naming every staged file, its real name and the
//      backup is written and made durable, with the folder entry that holds
//      it: from here on the pair ends whole;
//   5. the staged files are renamed over the real ones and the folder is
//      made durable;
//   6. the record is removed, then the backups.
//
// A record is finished forward (the renames not yet done are done) unless a
// rename is refused: then every file already renamed is put back from its
// backup, and the old pair stands. Which of its files were renamed is seen
// from what stands in the folder: a staged file still there was not; a
// backup gone (or, for a file that did not exist before, the real file
// gone) was put back. Killed before the record is complete, the old files
// stand; killed after, the next start (or the next opening of a file, or
// the next commit) finishes the record. Staged files that no record names
// and no running instance holds are removed then. Only entries of our own
// name pattern are renamed or removed, and a record is carried out only
// where every real name is one of the game's file names.
#pragma once

#include <string>
#include <vector>

#include "platform/folder.h"

namespace tq {

struct StagedMove {
  std::string staged;  // name of the staged file in the folder
  std::string real;    // the name it is renamed to
  std::string backup = {};  // a second name of the file it replaces; "" when none
  bool old_record = false;  // read from a record of the earlier format
};

bool is_staged_name(const std::string& name);
bool is_record_name(const std::string& name);
// A character's two save files and the high-score table's two files.
bool is_game_file_name(const std::string& name);

// A new, empty staged file in the folder, open for reading and writing and
// locked by that descriptor: a running instance's staged files are left
// alone by another's tidying up. Waits for the folder's lock until `until`.
// 0, or an errno value.
int create_staged_file(Folder& folder, std::string& name, int& fd, Folder::Clock::time_point until);

// Steps 2 to 6 above (`backup` of the moves is filled here), waiting for
// the folder's lock until `until`. Every real name must be free or a
// regular file (else kNotRegularFile and nothing is renamed). 0 when the
// new files stand; else an errno value, and the old files stand, or (when
// the folder refused even that) the record stays for a later finishing.
int commit_staged(Folder& folder, const std::vector<StagedMove>& moves, Folder::Clock::time_point until);

// Finishes the commits that a killed instance left and removes its staged
// files, when the folder's lock can be had by `until`.
void recover_folder(Folder& folder, Folder::Clock::time_point until);

// The bytes of a commit record for `moves`, and the moves read back from
// such bytes (nothing when the record is incomplete or malformed).
std::string record_bytes(const std::vector<StagedMove>& moves);
bool parse_record(const std::string& bytes, std::vector<StagedMove>& moves);

}  // namespace tq
