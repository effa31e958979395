// Crash tests: work done in a forked child that is killed (SIGKILL, as by
// a user or the system) at its k-th file step, then the folder as the next
// start of the program finds it.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <functional>
#include <string>
#include <vector>

#include "platform/commit_record.h"
#include "platform/file_steps.h"

namespace tq::test {

enum class Ending { Killed, Finished };

namespace crash_detail {
inline int g_steps_left = 0;
inline void kill_at_step(const char*) {
  if (--g_steps_left == 0) ::kill(::getpid(), SIGKILL);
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

// How a refused operation behaves: once (a passing fault, EIO), or for good
// (a refusal that stays: the same operation fails again for the rest of
// the run; a rename onto that name fails in the next start too, as in a
// shared folder where the file belongs to another user).
enum class Refusal { Once, Stays };

namespace fault_detail {
inline int g_seen = 0;
inline int g_fail_at = 0;
inline Refusal g_how = Refusal::Once;
inline std::string g_operation, g_name;
inline bool g_renames_only = false;

inline bool same_as_refused(const char* operation, const char* name) {
  if (g_how != Refusal::Stays || g_operation != operation) return false;
  return g_operation == "rename" ? g_name == name : !g_renames_only;
}

inline int refuse(const char* operation, const char* name) {
  if (same_as_refused(operation, name)) return g_operation == "rename" ? EPERM : EIO;
  if (g_renames_only || ++g_seen != g_fail_at) return 0;
  g_operation = operation;
  g_name = name;
  return g_how == Refusal::Stays && g_operation == "rename" ? EPERM : EIO;
}
}  // namespace fault_detail

// While it lives, the `at`-th operation that the file system may refuse
// (counted from 1) is refused.
class RefuseAt {
 public:
  RefuseAt(int at, Refusal how) {
    fault_detail::g_seen = 0;
    fault_detail::g_fail_at = at;
    fault_detail::g_how = how;
    fault_detail::g_operation.clear();
    fault_detail::g_name.clear();
    fault_detail::g_renames_only = false;
    set_file_fault_hook(fault_detail::refuse);
  }
  ~RefuseAt() { set_file_fault_hook(nullptr); }
  RefuseAt(const RefuseAt&) = delete;
  RefuseAt& operator=(const RefuseAt&) = delete;

  // Whether the operation to refuse came at all.
  bool met() const { return !fault_detail::g_operation.empty(); }
  std::string what() const { return fault_detail::g_operation + " " + fault_detail::g_name; }
  // From now on (the next start of the program) only a rename refused for
  // good is refused again.
  void next_start() { fault_detail::g_renames_only = true; }
};

// The entries of our own that a commit or a staged write leaves behind.
inline std::vector<std::string> leftovers(const std::filesystem::path& folder) {
  std::vector<std::string> out;
  for (const auto& e : std::filesystem::directory_iterator(folder)) {
    const std::string n = e.path().filename().string();
    if (is_staged_name(n) || is_record_name(n)) out.push_back(n);
  }
  return out;
}

// Whether a whole commit record stands in the folder: the new files are
// decided, and the next start must put them in place.
inline bool has_whole_record(const std::filesystem::path& folder) {
  for (const auto& e : std::filesystem::directory_iterator(folder)) {
    if (!is_record_name(e.path().filename().string())) continue;
    std::ifstream in(e.path(), std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::vector<StagedMove> moves;
    if (parse_record(bytes, moves)) return true;
  }
  return false;
}

// A copy of a folder's files, to run the same crash again from there.
inline void copy_folder(const std::filesystem::path& from, const std::filesystem::path& to) {
  for (const auto& e : std::filesystem::directory_iterator(from))
    std::filesystem::copy(e.path(), to / e.path().filename(), std::filesystem::copy_options::overwrite_existing);
}

}  // namespace tq::test
