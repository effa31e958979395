// Crash tests: work done in a forked child that is killed (SIGKILL, as by
// a user or the system) at its k-th file step, then the folder as the next
// start of the program finds it.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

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
