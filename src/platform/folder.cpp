#include "platform/folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>
#include <utility>

namespace tq {

Folder::Folder(std::filesystem::path path) : path_(std::move(path)) {}

Folder::~Folder() {
  if (fd_ >= 0) ::close(fd_);
}

int Folder::fd() {
  if (fd_ < 0) {
    fd_ = ::open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ < 0) return -errno;
  }
  return fd_;
}

int Folder::stat(const std::string& name, struct stat& st) {
  const int dir = fd();
  if (dir < 0) return -dir;
  return ::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 ? 0 : errno;
}

int Folder::open(const std::string& name, int flags, int& fd_out) {
  fd_out = -1;
  const int dir = fd();
  if (dir < 0) return -dir;
  // Look first, so that a FIFO or a device is never opened at all.
  struct stat st{};
  if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
    if (!S_ISREG(st.st_mode)) return kNotRegularFile;
  } else if (errno != ENOENT) {
    return errno;
  }
  // O_NOFOLLOW and O_NONBLOCK hold should the entry change meanwhile.
  const int fd = ::openat(dir, name.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
  if (fd < 0) return errno == ELOOP ? kNotRegularFile : errno;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return kNotRegularFile;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  fd_out = fd;
  return 0;
}

int Folder::rename(const std::string& from, const std::string& to) {
  const int dir = fd();
  if (dir < 0) return -dir;
  return ::renameat(dir, from.c_str(), dir, to.c_str()) == 0 ? 0 : errno;
}

int Folder::remove(const std::string& name) {
  const int dir = fd();
  if (dir < 0) return -dir;
  return ::unlinkat(dir, name.c_str(), 0) == 0 ? 0 : errno;
}

int Folder::sync() {
  const int dir = fd();
  if (dir < 0) return -dir;
  return ::fsync(dir) == 0 ? 0 : errno;
}

std::vector<std::string> Folder::names() {
  std::vector<std::string> out;
  const int dir = fd();
  if (dir < 0) return out;
  const int own = ::dup(dir);  // closedir closes it; the folder's own stays
  if (own < 0) return out;
  DIR* d = ::fdopendir(own);
  if (!d) {
    ::close(own);
    return out;
  }
  ::rewinddir(d);
  while (const dirent* e = ::readdir(d)) {
    const std::string name = e->d_name;
    if (name != "." && name != "..") out.push_back(name);
  }
  ::closedir(d);
  return out;
}

Folder::Lock::Lock(int fd) : fd_(-1) {
  if (fd < 0) return;
  // Another instance holds the lock only while it commits or tidies up, a
  // matter of milliseconds; one that stopped there must not hang this one.
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if ((errno != EWOULDBLOCK && errno != EINTR) || std::chrono::steady_clock::now() > give_up) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  fd_ = fd;
}

Folder::Lock::~Lock() {
  if (fd_ >= 0) ::flock(fd_, LOCK_UN);
}

Folder::Lock Folder::lock() { return Lock(fd()); }

}  // namespace tq
