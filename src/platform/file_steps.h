// Every step by which the game's files change on disk (a file made, written,
// made durable, renamed or removed) passes here. The crash tests end the
// process at each such step in turn; in the game nothing happens.
//
// The operations that the file system may refuse (a rename, a sync, a link,
// a removal, a lock, the reading of a commit record) ask `file_fault` first:
// the fault tests answer with an error number to make the operation fail as
// the file system would; in the game the answer is always 0.
#pragma once

namespace tq {

using FileStepHook = void (*)(const char* step);

void set_file_step_hook(FileStepHook hook);
void file_step(const char* step);

// `operation` is one of "rename", "sync", "fsync", "link", "remove", "lock",
// "read"; `name` is the entry it works on (for a rename, the name it gives).
using FileFaultHook = int (*)(const char* operation, const char* name);

void set_file_fault_hook(FileFaultHook hook);
int file_fault(const char* operation, const char* name);

}  // namespace tq
