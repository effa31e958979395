#include "platform/commit_record.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <random>
#include <string_view>

#include "platform/file_steps.h"

namespace tq {

namespace {

constexpr std::string_view kStagedPrefix = ".tq-staged-";
constexpr std::string_view kStagedSuffix = ".tmp";
constexpr std::string_view kRecordPrefix = ".tq-commit-";
constexpr std::string_view kRecordSuffix = ".rec";
constexpr std::string_view kRecordHead = "tamberlow commit\n";
constexpr std::string_view kRecordTail = "end\n";
constexpr std::size_t kLargestRecord = 1 << 16;

bool has_shape(const std::string& name, std::string_view prefix, std::string_view suffix) {
  return name.size() > prefix.size() + suffix.size() && name.starts_with(prefix) && name.ends_with(suffix) &&
         name.find('/') == std::string::npos;
}

bool plain_name(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

std::string fresh_name(std::string_view prefix, std::string_view suffix) {
  static std::mt19937 names{std::random_device{}()};
  std::string name(prefix);
  name += std::to_string(names() % 100000000u);
  name += suffix;
  return name;
}

// Creates a new entry of the pattern; 0 or an errno value.
int create_fresh(Folder& folder, std::string_view prefix, std::string_view suffix, std::string& name, int& fd) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    name = fresh_name(prefix, suffix);
    const int e = folder.open(name, O_RDWR | O_CREAT | O_EXCL, fd);
    if (e != EEXIST) return e;
  }
  return EEXIST;
}

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

bool read_all(int fd, std::string& out) {
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    out.append(buffer, static_cast<std::size_t>(n));
    if (out.size() > kLargestRecord) return false;
  }
}

// The renames of a complete record; staged files already renamed are gone.
void roll_forward(Folder& folder, const std::vector<StagedMove>& moves) {
  for (const StagedMove& m : moves) {
    struct stat st{};
    if (folder.stat(m.staged, st) != 0 || !S_ISREG(st.st_mode)) continue;
    folder.rename(m.staged, m.real);
    file_step("rolled forward");
  }
  folder.sync();
  file_step("folder synced");
}

}  // namespace

bool is_staged_name(const std::string& name) { return has_shape(name, kStagedPrefix, kStagedSuffix); }
bool is_record_name(const std::string& name) { return has_shape(name, kRecordPrefix, kRecordSuffix); }

std::string record_bytes(const std::vector<StagedMove>& moves) {
  std::string bytes(kRecordHead);
  for (const StagedMove& m : moves) {
    bytes += m.staged;
    bytes += '\0';
    bytes += m.real;
    bytes += '\0';
  }
  bytes += kRecordTail;
  return bytes;
}

bool parse_record(const std::string& bytes, std::vector<StagedMove>& moves) {
  moves.clear();
  if (!bytes.starts_with(kRecordHead) || !bytes.ends_with(kRecordTail) ||
      bytes.size() < kRecordHead.size() + kRecordTail.size())
    return false;
  std::string_view body(bytes);
  body = body.substr(kRecordHead.size(), body.size() - kRecordHead.size() - kRecordTail.size());
  while (!body.empty()) {
    const std::size_t a = body.find('\0');
    if (a == std::string_view::npos) return false;
    const std::size_t b = body.find('\0', a + 1);
    if (b == std::string_view::npos) return false;
    StagedMove m{std::string(body.substr(0, a)), std::string(body.substr(a + 1, b - a - 1))};
    if (!is_staged_name(m.staged) || !plain_name(m.real)) return false;
    moves.push_back(std::move(m));
    body.remove_prefix(b + 1);
  }
  return !moves.empty();
}

int create_staged_file(Folder& folder, std::string& name, int& fd) {
  // Made and locked under the folder's lock, so that no tidying up of
  // another instance sees it unlocked in between.
  Folder::Lock lock = folder.lock();
  if (int e = create_fresh(folder, kStagedPrefix, kStagedSuffix, name, fd)) return e;
  file_step("staged file created");
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int e = errno;
    ::close(fd);
    fd = -1;
    folder.remove(name);
    return e;
  }
  return 0;
}

int commit_staged(Folder& folder, const std::vector<StagedMove>& moves) {
  // Until the record is whole nothing is decided: the staged files go.
  auto abandon = [&](int e) {
    for (const StagedMove& m : moves) folder.remove(m.staged);
    return e;
  };
  Folder::Lock lock = folder.lock();
  if (!lock.held()) return abandon(EWOULDBLOCK);
  for (const StagedMove& m : moves) {
    struct stat st{};
    const int e = folder.stat(m.real, st);
    if (e == 0 && !S_ISREG(st.st_mode)) return abandon(kNotRegularFile);
    if (e != 0 && e != ENOENT) return abandon(e);
  }

  std::string record;
  int fd = -1;
  if (int e = create_fresh(folder, kRecordPrefix, kRecordSuffix, record, fd)) return abandon(e);
  file_step("record created");
  int error = write_all(fd, record_bytes(moves)) ? 0 : (errno ? errno : EIO);
  if (!error) file_step("record written");
  if (!error && ::fsync(fd) != 0) error = errno;
  ::close(fd);
  if (!error) file_step("record synced");
  if (!error) error = folder.sync();
  if (error) {
    folder.remove(record);
    return abandon(error);
  }
  file_step("folder synced");

  // From here on the new files are decided: a crash is finished by the
  // next start.
  for (const StagedMove& m : moves) {
    if (int e = folder.rename(m.staged, m.real)) {
      if (!error) error = e;
      folder.remove(m.staged);
    }
    file_step("renamed");
  }
  if (int e = folder.sync(); e && !error) error = e;
  file_step("folder synced");
  folder.remove(record);
  file_step("record removed");
  return error;
}

void recover_folder(Folder& folder) {
  auto ours = [](const std::string& n) { return is_record_name(n) || is_staged_name(n); };
  bool any = false;
  for (const std::string& n : folder.names()) any = any || ours(n);
  if (!any) return;

  Folder::Lock lock = folder.lock();
  if (!lock.held()) return;
  // Under the lock a record belongs to an instance that died while
  // committing: finish it if it is whole, else it decided nothing.
  for (const std::string& n : folder.names()) {
    if (!is_record_name(n)) continue;
    int fd = -1;
    if (folder.open(n, O_RDONLY, fd) != 0) continue;
    std::string bytes;
    const bool read = read_all(fd, bytes);
    ::close(fd);
    if (!read) continue;  // try again next time rather than guess
    std::vector<StagedMove> moves;
    if (parse_record(bytes, moves)) roll_forward(folder, moves);
    folder.remove(n);
    file_step("record removed");
  }
  // A staged file that nobody holds locked is left from a killed instance.
  for (const std::string& n : folder.names()) {
    if (!is_staged_name(n)) continue;
    int fd = -1;
    if (folder.open(n, O_RDONLY, fd) != 0) continue;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
      folder.remove(n);
      file_step("staged file removed");
    }
    ::close(fd);
  }
}

}  // namespace tq
