#include "platform/file_steps.h"

#include <atomic>

namespace tq {

namespace {
std::atomic<FileStepHook> g_hook{nullptr};
}  // namespace

void set_file_step_hook(FileStepHook hook) { g_hook.store(hook); }

void file_step(const char* step) {
  if (FileStepHook hook = g_hook.load()) hook(step);
}

}  // namespace tq
