// Crash tests: work done in a forked child that is killed (SIGKILL, as by
// a user or the system) at its k-th file step, or with one file step
// refused; then the folder as the next access to the pair finds it.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/file_table.h"
#include "platform/folder.h"
#include "platform/journal.h"
#include "support.h"

namespace tq::test {

enum class Ending { Killed, Finished };

namespace crash_detail {
inline int g_steps_left = 0;
inline int kill_at_step(const FileStep&) {
  if (--g_steps_left == 0) ::kill(::getpid(), SIGKILL);
  return 0;
}
}  // namespace crash_detail

// Runs `work` in a child killed at its `step`-th file step (counted from 1),
// or left to finish when it takes fewer steps.
inline Ending run_killed_at(int step, const std::function<void()>& work) {
  const pid_t child = ::fork();
  if (child == 0) {
    crash_detail::g_steps_left = step;
    set_file_step_hook(crash_detail::kill_at_step);
    work();
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) return Ending::Killed;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child failed: status " << status;
  return Ending::Finished;
}

// ---- refusals ------------------------------------------------------------------

// How a refused step behaves: once (a passing fault, EIO), or for good (a
// refusal of permission, EACCES: the same step on the same entry fails
// again for the rest of the program's run).
enum class Refusal { Once, Stays };

namespace refuse_detail {
inline bool g_armed = false;
inline int g_seen = 0;
inline int g_fail_at = 0;
inline Refusal g_how = Refusal::Once;
inline bool g_met = false;
inline Step g_kind{};
inline std::string g_name;

inline int refuse(const FileStep& s) {
  if (g_met && g_how == Refusal::Stays && s.kind == g_kind && s.name == g_name) return EACCES;
  g_armed = g_armed || s.kind == Step::Lock;
  if (!g_armed || ++g_seen != g_fail_at) return 0;
  g_met = true;
  g_kind = s.kind;
  g_name = std::string(s.name);
  return g_how == Refusal::Stays ? EACCES : EIO;
}
}  // namespace refuse_detail

inline const char* step_name(Step kind) {
  static constexpr const char* kNames[] = {"open",   "create",      "write", "truncate",
                                           "fsync",  "sync folder", "remove", "lock", "read journal"};
  return kNames[static_cast<int>(kind)];
}

// While it lives, the `at`-th file step (counted from 1) from the first
// lock on is refused: a step of a commit or of the finishing of a journal.
// (Refused before, a read would change what the game writes back.)
class RefuseAt {
 public:
  RefuseAt(int at, Refusal how) {
    refuse_detail::g_armed = false;
    refuse_detail::g_seen = 0;
    refuse_detail::g_fail_at = at;
    refuse_detail::g_how = how;
    refuse_detail::g_met = false;
    set_file_step_hook(refuse_detail::refuse);
  }
  ~RefuseAt() { set_file_step_hook(nullptr); }
  RefuseAt(const RefuseAt&) = delete;
  RefuseAt& operator=(const RefuseAt&) = delete;

  // Whether the step to refuse came at all.
  bool met() const { return refuse_detail::g_met; }
  std::string what() const { return std::string(step_name(refuse_detail::g_kind)) + " " + refuse_detail::g_name; }
  // The next start of the program: nothing is refused any more.
  void next_start() { set_file_step_hook(nullptr); }
};

// ---- the folder afterwards -------------------------------------------------------

// The entries of our own ("." and "tq-") that a commit may leave behind.
inline std::vector<std::string> leftovers(const std::filesystem::path& folder) {
  std::vector<std::string> out;
  for (const auto& e : std::filesystem::directory_iterator(folder)) {
    const std::string n = e.path().filename().string();
    if (n.starts_with(".tq-")) out.push_back(n);
  }
  std::sort(out.begin(), out.end());
  return out;
}

// Whether a whole journal for the files `names` stands in the folder: the
// new files are decided, and the next access must put them in place.
inline bool whole_journal(const std::filesystem::path& folder, std::vector<std::string> names) {
  std::sort(names.begin(), names.end());
  const std::filesystem::path path = folder / journal_name(names);
  if (!std::filesystem::is_regular_file(std::filesystem::symlink_status(path))) return false;
  std::vector<Change> changes;
  return read_journal(read_bytes(path), names, changes);
}

// What the next start of the program does before it uses the pair: the
// start itself, then the pair declared and looked at.
inline void start_again(const std::filesystem::path& dir, const std::string& a, const std::string& b) {
  FileTable t(dir);
  t.pair(a, b);
  t.exists(a);
}

// A copy of a folder's files, to run the same crash again from there.
inline void copy_folder(const std::filesystem::path& from, const std::filesystem::path& to) {
  for (const auto& e : std::filesystem::directory_iterator(from))
    std::filesystem::copy(e.path(), to / e.path().filename(), std::filesystem::copy_options::overwrite_existing);
}

}  // namespace tq::test
