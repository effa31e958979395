// The folder's durability and lock in the browser, at the C library's own
// calls, so that the platform's file code runs here as it stands:
//
//   fsync / fdatasync of a file of /game stores that file's bytes in the
//     browser's storage, in one transaction committed with strict
//     durability, and returns once the browser has committed it;
//   fsync of /game itself stores the folder's names: a name removed here is
//     removed there, a name not stored yet is stored (with its bytes), in one
//     transaction;
//   flock on /game is the browser's lock "tamberlow-folder" (Web Locks),
//     shared by every tab of the site: two tabs are two programs. Taking it
//     first reads the folder again from the storage, so that what another
//     tab saved is what this one goes on from;
//   nanosleep suspends the game rather than spinning the page's thread;
//   fallocate reserves nothing, getgrouplist gives the user's own group
//   (the C library here has neither).
//
// Each replaces the C library's own for every caller: the link wraps them
// (-Wl,--wrap=fsync, ...: see cmake/web.cmake), so these __wrap_ functions
// are what every call reaches, whichever C library object also defines one.
//
// The page's side (IndexedDB, the lock, the other tabs) is TQ.files in
// web/page.js.
#include "platform/web/files.h"

#include <emscripten.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/types.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/journal.h"

EM_ASYNC_JS(void, tq_js_files_start, (), { await TQ.files.start(); });
EM_ASYNC_JS(int, tq_js_sync, (int fd), { return await TQ.files.sync(fd); });
EM_ASYNC_JS(int, tq_js_lock, (int wait), { return await TQ.files.lock(wait !== 0); });
EM_JS(void, tq_js_unlock, (), { TQ.files.unlock(); });
EM_ASYNC_JS(void, tq_js_sleep, (double ms), { await new Promise(resolve => setTimeout(resolve, ms)); });

namespace tq {

void start_web_folder() { tq_js_files_start(); }

}  // namespace tq

namespace {

bool is_the_folder(const struct stat& st) {
  struct stat folder{};
  return S_ISDIR(st.st_mode) && ::stat("/game", &folder) == 0 && folder.st_ino == st.st_ino &&
         folder.st_dev == st.st_dev;
}

}  // namespace

extern "C" {

int __wrap_fsync(int fd) {
  struct stat st{};
  if (::fstat(fd, &st) != 0) return -1;
  if (tq_js_sync(fd) != 0) {
    errno = EIO;
    return -1;
  }
  return 0;
}

int __wrap_fdatasync(int fd) { return __wrap_fsync(fd); }

int __wrap_flock(int fd, int op) {
  struct stat st{};
  if (::fstat(fd, &st) != 0) return -1;
  // Only the folder's lock is kept between programs; a file's is its own.
  if (!is_the_folder(st)) return 0;
  if (op & LOCK_UN) {
    tq_js_unlock();
    return 0;
  }
  switch (tq_js_lock(!(op & LOCK_NB))) {
    case 0: return 0;
    case 1: errno = EWOULDBLOCK; return -1;
    default: errno = ENOLCK; return -1;  // a browser without locks
  }
}

// The browser reserves no room ahead: a storage that is full fails the
// store at fsync instead. (Emscripten's C library has no fallocate.)
int __wrap_fallocate(int fd, int, off_t, off_t) {
  struct stat st{};
  if (::fstat(fd, &st) != 0) return -1;
  errno = EOPNOTSUPP;
  return -1;
}

// The page's program is one user with one group. (Emscripten's C library
// has no getgrouplist.)
int __wrap_getgrouplist(const char*, gid_t group, gid_t* groups, int* count) {
  if (*count < 1) {
    *count = 1;
    return -1;
  }
  groups[0] = group;
  *count = 1;
  return 1;
}

int __wrap_nanosleep(const struct timespec* req, struct timespec* rem) {
  if (!req || req->tv_sec < 0 || req->tv_nsec < 0 || req->tv_nsec >= 1000000000L) {
    errno = EINVAL;
    return -1;
  }
  tq_js_sleep(static_cast<double>(req->tv_sec) * 1000.0 + static_cast<double>(req->tv_nsec) / 1e6);
  if (rem) *rem = timespec{};
  return 0;
}

// The journals an added file could have beside it (that of the file alone,
// and that of its pair: "... a.dat" with "... b.dat"): what adding the file
// removes, so that a save left unfinished is not played over it. The page
// writes the file's name into the buffer, then asks for each journal's name.
namespace {
char g_name[1024];
}

EMSCRIPTEN_KEEPALIVE char* tq_web_name_buffer() { return g_name; }

EMSCRIPTEN_KEEPALIVE const char* tq_web_journal_name(int with_partner) {
  static std::string journal;
  const std::string name(g_name, strnlen(g_name, sizeof g_name));
  std::vector<std::string> names{name};
  if (with_partner && name.size() >= 6) {
    std::string partner = name;
    const std::string end = name.substr(name.size() - 6);
    if (end == " a.dat") partner.replace(partner.size() - 6, 6, " b.dat");
    else if (end == " b.dat") partner.replace(partner.size() - 6, 6, " a.dat");
    if (partner != name) names.push_back(partner);
  }
  std::sort(names.begin(), names.end());
  journal = tq::journal_name(names);
  return journal.c_str();
}

}  // extern "C"
