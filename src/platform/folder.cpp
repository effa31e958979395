#include "platform/folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <thread>
#include <utility>

namespace tq {

namespace {

std::atomic<FileStepHook> g_hook{nullptr};

int step(Step kind, std::string_view name, std::int64_t at = 0, std::string_view bytes = {}) {
  const FileStepHook hook = g_hook.load();
  return hook ? hook(FileStep{kind, name, at, bytes}) : 0;
}

// The result of a system call: 0, or its errno value.
int result(long r) { return r < 0 ? errno : 0; }

}  // namespace

void set_file_step_hook(FileStepHook hook) { g_hook.store(hook); }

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
  return result(::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW));
}

int Folder::open(const std::string& name, int flags, int& fd_out, mode_t mode) {
  fd_out = -1;
  const int dir = fd();
  if (dir < 0) return -dir;
  // Look first, so that a FIFO or a device is never opened at all.
  struct stat st{};
  if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
    if (!S_ISREG(st.st_mode)) return kNotRegularFile;
  } else if (errno != ENOENT || !(flags & O_CREAT)) {
    return errno;
  }
  if (int e = step(flags & O_CREAT ? Step::Create : Step::Open, name)) return e;
  // O_NOFOLLOW and O_NONBLOCK hold should the entry change meanwhile.
  const int fd = ::openat(dir, name.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, mode);
  if (fd < 0) return errno == ELOOP ? kNotRegularFile : errno;
  // Blocking again: none of the other status flags is ever wanted.
  int e = ::fstat(fd, &st) != 0 ? errno : !S_ISREG(st.st_mode) ? kNotRegularFile : 0;
  if (!e && ::fcntl(fd, F_SETFL, 0) != 0) e = errno;
  if (e) {
    ::close(fd);
    if (flags & O_EXCL) ::unlinkat(dir, name.c_str(), 0);  // made just now, by this call
    return e;
  }
  fd_out = fd;
  return 0;
}

int Folder::write(int fd, const std::string& name, std::int64_t offset, std::string_view bytes) {
  if (int e = step(Step::Write, name, offset, bytes)) return e;
  while (!bytes.empty()) {
    const ssize_t n = ::pwrite(fd, bytes.data(), bytes.size(), offset);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return n < 0 ? errno : EIO;
    bytes.remove_prefix(static_cast<std::size_t>(n));
    offset += n;
  }
  return 0;
}

int Folder::truncate(int fd, const std::string& name, std::int64_t length) {
  if (int e = step(Step::Truncate, name, length)) return e;
  return result(::ftruncate(fd, length));
}

int Folder::sync_file(int fd, const std::string& name) {
  if (int e = step(Step::SyncFile, name)) return e;
  return result(::fsync(fd));
}

int Folder::read_all(int fd, const std::string& name, std::string& out, std::size_t largest) {
  if (int e = step(Step::ReadJournal, name)) return e;
  char buffer[8192];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return result(n);
    out.append(buffer, static_cast<std::size_t>(n));
    if (out.size() > largest) return EFBIG;
  }
}

int Folder::remove(const std::string& name) {
  const int dir = fd();
  if (dir < 0) return -dir;
  if (int e = step(Step::Remove, name)) return e;
  const int e = result(::unlinkat(dir, name.c_str(), 0));
  return e == ENOENT ? 0 : e;
}

int Folder::sync() {
  const int dir = fd();
  if (dir < 0) return -dir;
  int e = step(Step::SyncFolder, ".");
  if (!e) e = result(::fsync(dir));
  return e == EINVAL ? 0 : e;
}

std::vector<std::string> Folder::names() {
  std::vector<std::string> out;
  const int dir = fd();
  const int own = dir < 0 ? -1 : ::dup(dir);  // closedir closes it; the folder's own stays
  DIR* d = own < 0 ? nullptr : ::fdopendir(own);
  if (!d) {
    if (own >= 0) ::close(own);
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

Folder::Lock::~Lock() {
  if (error_ == 0 && fd_ >= 0) ::flock(fd_, LOCK_UN);
}

Folder::Lock Folder::lock(bool wait) {
  using Clock = std::chrono::steady_clock;
  const int dir = fd();
  if (dir < 0) return Lock(-1, -dir);
  const auto budget = wait && !wait_ran_out_ ? lock_wait_ : std::chrono::milliseconds(0);
  int e = step(Step::Lock, ".", budget.count());
  const auto until = Clock::now() + budget;
  // Another program holds the lock only while it commits or finishes a
  // journal, a matter of milliseconds; one stopped there must not hang this one.
  while (!e && ::flock(dir, LOCK_EX | LOCK_NB) != 0) {
    e = errno == EINTR ? 0 : errno;
    if (e == EWOULDBLOCK && Clock::now() < until && !(stop_ && stop_())) {
      e = 0;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  if (e == 0) wait_ran_out_ = false;
  if (e == EWOULDBLOCK) {
    wait_ran_out_ = wait_ran_out_ || budget.count() > 0;
    return Lock(-1, kLockBusy);
  }
  // A file system (a network one) or a system (ENOSYS) that keeps no
  // locks: without a lock.
  if (e == ENOLCK || e == EINVAL || e == EOPNOTSUPP || e == ENOSYS) return Lock(-1, 0);
  return Lock(e ? -1 : dir, e);
}

}  // namespace tq
