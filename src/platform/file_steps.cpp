/*
 * Test hooks are kept in atomics, so any thread may set or call them; with none set, file_step
 * does nothing and file_fault reports 0, letting the operation go ahead.
 */
#include "platform/file_steps.h"

#include <atomic>

namespace tq {

namespace {
std::atomic<FileStepHook> g_hook{nullptr};
std::atomic<FileFaultHook> g_fault_hook{nullptr};
}  // namespace

void set_file_step_hook(FileStepHook hook) { g_hook.store(hook); }

void file_step(const char* step) {
  if (FileStepHook hook = g_hook.load()) hook(step);
}

void set_file_fault_hook(FileFaultHook hook) { g_fault_hook.store(hook); }

int file_fault(const char* operation, const char* name) {
  FileFaultHook hook = g_fault_hook.load();
  return hook ? hook(operation, name) : 0;
}

}  // namespace tq
