// The program's folder, reached through one descriptor. Its entries are
// opened without following a symbolic link and without blocking, and only a
// regular file is ever handed out: a link, a FIFO, a device, a socket or a
// folder in place of a file is refused. The folder itself may be reached
// through a link.
//
// Every step that reads or changes the files passes one hook first: the
// tests refuse a step (the hook returns an errno value), kill the process at
// a step, or log the steps to replay a power cut. In the game none is set.
#pragma once

#include <sys/stat.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tq {

// Returned in place of an errno value for an entry that is no regular file,
// and for another program holding the folder's lock past the wait.
inline constexpr int kNotRegularFile = 100000;
inline constexpr int kLockBusy = 100001;

enum class Step { Open, Create, Write, Truncate, SyncFile, SyncFolder, Remove, Lock, ReadJournal };

struct FileStep {
  Step kind;
  std::string_view name;        // the entry ("." for the folder)
  std::int64_t at = 0;          // Write: the offset; Truncate: the length; Lock: the milliseconds it may wait
  std::string_view bytes = {};  // Write: the bytes
};

// 0 lets the step happen; an errno value refuses it.
using FileStepHook = int (*)(const FileStep& step);
void set_file_step_hook(FileStepHook hook);

class Folder {
 public:
  explicit Folder(std::filesystem::path path);
  ~Folder();
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;

  const std::filesystem::path& path() const { return path_; }

  // Each gives 0, or an errno value (or kNotRegularFile).
  // The entry as it stands (a link is not followed).
  int stat(const std::string& name, struct stat& st);
  // Opens a regular file with `flags` (O_RDONLY, O_RDWR | O_CREAT, ...);
  // a new file gets `mode` less the umask. A file made with O_EXCL that
  // cannot be handed out is removed again.
  int open(const std::string& name, int flags, int& fd, mode_t mode = 0666);
  int write(int fd, const std::string& name, std::int64_t offset, std::string_view bytes);
  int truncate(int fd, const std::string& name, std::int64_t length);
  int sync_file(int fd, const std::string& name);
  // A whole small file (at most `largest` bytes, else EFBIG).
  int read_all(int fd, const std::string& name, std::string& out, std::size_t largest);
  int remove(const std::string& name);  // an entry already gone counts as removed
  // Makes the folder's entries durable. A file system that cannot sync a
  // folder (EINVAL) keeps them as well as it can: done.
  int sync();
  // The names of the entries, "." and ".." left out.
  std::vector<std::string> names();

  // An advisory lock on the folder between programs, held while it lives.
  // On a file system or a system that keeps no locks (ENOLCK, EINVAL,
  // EOPNOTSUPP, ENOSYS) the program goes on without one.
  class Lock {
   public:
    ~Lock();
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;
    bool held() const { return error_ == 0; }
    // 0 when held; kLockBusy, or why the lock could not be taken.
    int error() const { return error_; }

   private:
    friend class Folder;
    Lock(int fd, int error) : fd_(fd), error_(error) {}
    int fd_;
    int error_;
  };
  // Waits for another program's lock up to the lock wait (5 seconds),
  // cut short by the stop check; after a wait that ran out, only tries
  // once until the lock has been had again. Without `wait`: tries once.
  Lock lock(bool wait);
  void set_stop(std::function<bool()> stop) { stop_ = std::move(stop); }
  void set_lock_wait(std::chrono::milliseconds wait) { lock_wait_ = wait; }

 private:
  // The folder's descriptor, opened at the first use: >= 0, or -errno.
  int fd();

  std::filesystem::path path_;
  int fd_ = -1;
  std::function<bool()> stop_;
  std::chrono::milliseconds lock_wait_{5000};
  bool wait_ran_out_ = false;
};

}  // namespace tq
