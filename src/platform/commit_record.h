// Files written together (the two files of a save, the two of the
// high-score table) reach their real names together, whenever the process
// is killed:
//
//   1. each is written to a staged file of its own beside the real one and
//      made durable (the caller's part);
//   2. a commit record naming every staged file and its real name is
//      written and made durable, with the folder entry that holds it;
//   3. the staged files are renamed over the real ones and the folder is
//      made durable;
//   4. the record is removed.
//
// Killed before the record is complete, the old files stand; killed after,
// the next start of the program (or the next opening of a file) finds the
// record and finishes the renames. Staged files that no record names and no
// running instance holds are removed then. Only entries of our own name
// pattern are ever renamed or removed.
#pragma once

#include <string>
#include <vector>

#include "platform/folder.h"

namespace tq {

struct StagedMove {
  std::string staged;  // name of the staged file in the folder
  std::string real;    // the name it is renamed to
};

bool is_staged_name(const std::string& name);
bool is_record_name(const std::string& name);

// A new, empty staged file in the folder, open for reading and writing and
// locked by that descriptor: a running instance's staged files are left
// alone by another's tidying up. 0, or an errno value.
int create_staged_file(Folder& folder, std::string& name, int& fd);

// Steps 2 to 4 above, under the folder's lock. Every real name must be free
// or a regular file (else kNotRegularFile and nothing is renamed). 0, or the
// first errno value met; a staged file whose rename failed is removed.
int commit_staged(Folder& folder, const std::vector<StagedMove>& moves);

// Finishes the commits that a killed instance left and removes its staged
// files, under the folder's lock.
void recover_folder(Folder& folder);

// The bytes of a commit record for `moves`, and the moves read back from
// such bytes (nothing when the record is incomplete or malformed).
std::string record_bytes(const std::vector<StagedMove>& moves);
bool parse_record(const std::string& bytes, std::vector<StagedMove>& moves);

}  // namespace tq
