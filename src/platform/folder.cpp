#include "platform/folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>
#include <utility>

#include "platform/file_steps.h"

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
  if (int e = file_fault("rename", to.c_str())) return e;
  return ::renameat(dir, from.c_str(), dir, to.c_str()) == 0 ? 0 : errno;
}

int Folder::link(const std::string& from, const std::string& to) {
  const int dir = fd();
  if (dir < 0) return -dir;
  if (int e = file_fault("link", to.c_str())) return e;
  return ::linkat(dir, from.c_str(), dir, to.c_str(), 0) == 0 ? 0 : errno;
}

int Folder::remove(const std::string& name) {
  const int dir = fd();
  if (dir < 0) return -dir;
  if (int e = file_fault("remove", name.c_str())) return e;
  return ::unlinkat(dir, name.c_str(), 0) == 0 ? 0 : errno;
}

int Folder::sync() {
  const int dir = fd();
  if (dir < 0) return -dir;
  int e = file_fault("sync", ".");
  if (!e && ::fsync(dir) != 0) e = errno;
  return e == EINVAL ? 0 : e;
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

namespace {

// One try at an exclusive lock: 0, EWOULDBLOCK, or what else flock says.
int try_flock(int fd, const char* name) {
  if (int e = file_fault("lock", name)) return e;
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0)
    if (errno != EINTR) return errno;
  return 0;
}

}  // namespace

int lock_file(int fd) {
  const int e = try_flock(fd, "file");
  return e == EWOULDBLOCK ? e : 0;
}

int copy_contents(int from, int to) {
  char buffer[8192];
  for (off_t at = 0;;) {
    const ssize_t n = ::pread(from, buffer, sizeof buffer, at);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return 0;
    for (ssize_t done = 0; done < n;) {
      const ssize_t w = ::pwrite(to, buffer + done, static_cast<std::size_t>(n - done), at + done);
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) return w < 0 ? errno : EIO;
      done += w;
    }
    at += n;
  }
}

void keep_owner_and_mode(int fd, const struct stat& like) {
  if (::fchown(fd, like.st_uid, like.st_gid) != 0) {
    [[maybe_unused]] int ignored = ::fchown(fd, static_cast<uid_t>(-1), like.st_gid);
  }
  ::fchmod(fd, like.st_mode & 07777);
}

Folder::Lock::Lock(int fd, Clock::time_point until, const std::function<bool()>& stop) {
  if (fd < 0) return;
  // Another instance holds the lock only while it commits or tidies up, a
  // matter of milliseconds; one that stopped there must not hang this one.
  for (;;) {
    const int e = try_flock(fd, ".");
    if (e == 0) {
      fd_ = fd;
      return;
    }
    if (e != EWOULDBLOCK) {
      no_locks_ = true;  // e.g. ENOLCK on a network file system
      return;
    }
    if (Clock::now() >= until || (stop && stop())) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

Folder::Lock::~Lock() {
  if (fd_ >= 0) ::flock(fd_, LOCK_UN);
}

Folder::Lock Folder::lock(Clock::time_point until) { return Lock(fd(), until, stop_); }

}  // namespace tq
