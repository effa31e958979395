// The program's folder, reached through one descriptor. Its entries are
// opened without following a symbolic link and without blocking, and only a
// regular file is ever handed out: a link, a FIFO, a device, a socket or a
// folder in place of a game file is refused. The folder itself may be
// reached through a link.
#pragma once

#include <sys/stat.h>

#include <filesystem>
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
  int remove(const std::string& name);
  // Makes the folder's entries (new names, renames) durable.
  int sync();
  // The names of the entries, "." and ".." left out.
  std::vector<std::string> names();

  // An advisory lock on the folder between instances of the program, held
  // while the lock lives. Without a folder it holds nothing.
  class Lock {
   public:
    explicit Lock(int fd);
    ~Lock();
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;
    // False when the lock could not be had (no folder, or another instance
    // held it for seconds).
    bool held() const { return fd_ >= 0; }

   private:
    int fd_;
  };
  Lock lock();

 private:
  // The folder's descriptor, opened at the first use: >= 0, or -errno.
  int fd();

  std::filesystem::path path_;
  int fd_ = -1;
};

}  // namespace tq
