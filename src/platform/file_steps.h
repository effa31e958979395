// Every step by which the game's files change on disk (a file made, written,
// made durable, renamed or removed) passes here. The crash tests end the
// process at each such step in turn; in the game nothing happens.
#pragma once

namespace tq {

using FileStepHook = void (*)(const char* step);

void set_file_step_hook(FileStepHook hook);
void file_step(const char* step);

}  // namespace tq
