// The program's folder, reached through one descriptor. Its entries are
// opened without following a symbolic link and without blocking, and only a
// regular file is ever handed out: a link, a FIFO, a device, a socket or a
// folder in place of a game file is refused. The folder itself may be
// reached through a link.
#pragma once

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace tq {

// Returned in place of an errno value for an entry that is no regular file.
inline constexpr int kNotRegularFile = 100000;

class Folder {
 public:
  explicit Folder(std::filesystem::path path);
  ~Folder();
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;

  const std::filesystem::path& path() const { return path_; }

  // The entry as it stands (a link is not followed): 0, or an errno value.
  int stat(const std::string& name, struct stat& st);
  // Opens an entry with `flags` (O_RDONLY, O_RDWR | O_CREAT, ...; new files
  // get 0666 less the umask). On success `fd` holds a descriptor of a
  // regular file; otherwise an errno value or kNotRegularFile is returned.
  int open(const std::string& name, int flags, int& fd);
  int rename(const std::string& from, const std::string& to);
  // A second name for the regular file `from` (a hard link).
  int link(const std::string& from, const std::string& to);
  int remove(const std::string& name);
  // Makes the folder's entries (new names, renames) durable. A file system
  // that cannot sync a folder (EINVAL) keeps them as well as it can: done.
  int sync();
  // The names of the entries, "." and ".." left out.
  std::vector<std::string> names();

  using Clock = std::chrono::steady_clock;

  // What cuts a wait for the lock short (the program's end request).
  void set_stop(std::function<bool()> stop) { stop_ = std::move(stop); }

  // An advisory lock on the folder between instances of the program, held
  // while the lock lives. Without a folder it holds nothing. On a file
  // system that keeps no locks the program goes on without one.
  class Lock {
   public:
    Lock(int fd, Clock::time_point until, const std::function<bool()>& stop);
    ~Lock();
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;
    // False when the lock could not be had: no folder, another instance held
    // it until `until`, or the wait was stopped.
    bool held() const { return fd_ >= 0 || no_locks_; }

   private:
    int fd_ = -1;
    bool no_locks_ = false;
  };
  // Waits for the lock until `until` at the latest (now: a single try).
  Lock lock(Clock::time_point until);

 private:
  // The folder's descriptor, opened at the first use: >= 0, or -errno.
  int fd();

  std::filesystem::path path_;
  int fd_ = -1;
  std::function<bool()> stop_;
};

// Locks an open file of the folder for this descriptor, without waiting:
// 0 (also where the file system keeps no locks), or EWOULDBLOCK while
// another descriptor holds it.
int lock_file(int fd);

// Copies the whole of one open file to another: 0 or an errno value.
int copy_contents(int from, int to);

// Gives the file the permissions and owner of `like`; where the owner
// cannot be given (only root may), at least the group.
void keep_owner_and_mode(int fd, const struct stat& like);

}  // namespace tq
