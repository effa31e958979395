#include "platform/commit_record.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <random>
#include <set>
#include <string_view>

#include "platform/file_steps.h"

namespace tq {

namespace {

constexpr std::string_view kStagedPrefix = ".tq-staged-";
constexpr std::string_view kStagedSuffix = ".tmp";
constexpr std::string_view kRecordPrefix = ".tq-commit-";
constexpr std::string_view kRecordSuffix = ".rec";
constexpr std::string_view kRecordHead = "tamberlow commit 2\n";
constexpr std::string_view kOldRecordHead = "tamberlow commit\n";  // staged and real names only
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

// 0, or an errno value.
int read_all(int fd, std::string& out) {
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return 0;
    out.append(buffer, static_cast<std::size_t>(n));
    if (out.size() > kLargestRecord) return EFBIG;
  }
}

int fsync_file(int fd, const char* what) {
  if (int e = file_fault("fsync", what)) return e;
  return ::fsync(fd) == 0 ? 0 : errno;
}

// Whether the entry is there: 0 with `there` set, or an errno value.
int look(Folder& folder, const std::string& name, bool& there) {
  struct stat st{};
  const int e = folder.stat(name, st);
  there = e == 0;
  return e == ENOENT ? 0 : e;
}

// ---- finishing a record -----------------------------------------------------

enum class MoveState { Pending, Renamed, PutBack };

// Where one move of a whole record stands, read from the folder.
int state_of(Folder& folder, const StagedMove& m, MoveState& state) {
  bool there = false;
  if (int e = look(folder, m.staged, there)) return e;
  if (there) {
    state = MoveState::Pending;
    return 0;
  }
  if (m.old_record) {
    state = MoveState::Renamed;
    return 0;
  }
  if (int e = look(folder, m.backup.empty() ? m.real : m.backup, there)) return e;
  state = there ? MoveState::Renamed : MoveState::PutBack;
  return 0;
}

enum class Outcome { Done, Undone, Stuck };

struct Resolution {
  Outcome outcome;
  int error;  // why it was undone, or why it is stuck
};

// Puts back the old file of every move that was renamed: 0 or an errno value.
int undo(Folder& folder, const std::vector<StagedMove>& moves) {
  int error = 0;
  for (const StagedMove& m : moves) {
    MoveState state{};
    if (int e = state_of(folder, m, state)) return e;
    if (state != MoveState::Renamed) continue;
    const int e = m.backup.empty() ? folder.remove(m.real) : folder.rename(m.backup, m.real);
    file_step("put back");
    if (e && !error) error = e;
  }
  if (error) return error;
  const int e = folder.sync();
  file_step("folder synced");
  return e;
}

// Carries a whole record out, forward or back.
Resolution finish(Folder& folder, const std::vector<StagedMove>& moves) {
  std::vector<MoveState> states;
  for (const StagedMove& m : moves) {
    MoveState state{};
    if (int e = state_of(folder, m, state)) return {Outcome::Stuck, e};
    states.push_back(state);
  }
  int refused = 0;
  // Once a file was put back, the record is on its way back.
  if (std::find(states.begin(), states.end(), MoveState::PutBack) == states.end()) {
    for (std::size_t i = 0; i < moves.size() && !refused; ++i) {
      if (states[i] != MoveState::Pending) continue;
      refused = folder.rename(moves[i].staged, moves[i].real);
      if (!refused) file_step("renamed");
    }
    if (!refused) {
      const int e = folder.sync();
      file_step("folder synced");
      return e ? Resolution{Outcome::Stuck, e} : Resolution{Outcome::Done, 0};
    }
    if (moves.front().old_record) return {Outcome::Stuck, refused};
  }
  if (int e = undo(folder, moves)) return {Outcome::Stuck, e};
  return {Outcome::Undone, refused};
}

// The staged files and backups of a record that is finished and removed.
void remove_files_of(Folder& folder, const std::vector<StagedMove>& moves) {
  for (const StagedMove& m : moves) {
    for (const std::string* name : {&m.staged, &m.backup}) {
      bool there = false;
      if (name->empty() || look(folder, *name, there) || !there) continue;
      folder.remove(*name);
      file_step("staged file removed");
    }
  }
}

// Under the folder's lock: finishes every record in the folder, in the
// order of their names, then removes the staged files that no record
// still names and no running instance holds (`own` are the caller's).
// 0 when no record is left; else why one is.
int finish_records(Folder& folder, const std::set<std::string>& own) {
  std::vector<std::string> records;
  for (const std::string& n : folder.names())
    if (is_record_name(n)) records.push_back(n);
  std::sort(records.begin(), records.end());

  int left = 0;
  bool unknown = false;  // a record that cannot be read may name any staged file
  std::set<std::string> named(own);
  for (const std::string& record : records) {
    int fd = -1;
    int e = folder.open(record, O_RDONLY, fd);
    if (e == ENOENT) continue;
    std::string bytes;
    if (!e) {
      e = file_fault("read", record.c_str());
      if (!e) e = read_all(fd, bytes);
      ::close(fd);
    }
    if (e) {
      left = e;
      unknown = true;
      continue;  // tried again next time rather than guessed at
    }
    std::vector<StagedMove> moves;
    const bool carried = parse_record(bytes, moves) &&
                         std::all_of(moves.begin(), moves.end(), [](const StagedMove& m) { return is_game_file_name(m.real); });
    // An incomplete record decided nothing; one naming other files is none
    // of ours to carry out. Either goes with its staged files.
    const Resolution r = carried ? finish(folder, moves) : Resolution{Outcome::Done, 0};
    if (r.outcome != Outcome::Stuck) {
      e = folder.remove(record);
      file_step("record removed");
    }
    if (r.outcome == Outcome::Stuck || e) {
      left = r.outcome == Outcome::Stuck ? r.error : e;
      for (const StagedMove& m : moves) named.insert({m.staged, m.backup});
      continue;
    }
    if (carried) remove_files_of(folder, moves);
  }
  if (unknown) return left;

  // A staged file that nobody holds locked is left from a killed instance.
  for (const std::string& n : folder.names()) {
    if (!is_staged_name(n) || named.count(n)) continue;
    int fd = -1;
    if (folder.open(n, O_RDONLY, fd) != 0) continue;
    if (lock_file(fd) == 0) {
      folder.remove(n);
      file_step("staged file removed");
    }
    ::close(fd);
  }
  return left;
}

// ---- backups ------------------------------------------------------------------

// A second name for the real file of `m`: a link where the file system
// allows one, else a durable copy with the same permissions.
int make_backup(Folder& folder, StagedMove& m) {
  int e = EEXIST;
  for (int attempt = 0; attempt < 100 && e == EEXIST; ++attempt) {
    m.backup = fresh_name(kStagedPrefix, kStagedSuffix);
    e = folder.link(m.real, m.backup);
  }
  if (e == 0) {
    file_step("backup made");
    return 0;
  }
  int real = -1, copy = -1;
  if ((e = folder.open(m.real, O_RDONLY, real))) {
    m.backup.clear();
    return e;
  }
  e = create_fresh(folder, kStagedPrefix, kStagedSuffix, m.backup, copy);
  if (e) {
    m.backup.clear();
  } else {
    struct stat st{};
    e = copy_contents(real, copy);
    if (!e && ::fstat(real, &st) == 0) keep_owner_and_mode(copy, st);
    if (!e) e = fsync_file(copy, m.backup.c_str());
    ::close(copy);
    file_step("backup made");
  }
  ::close(real);
  return e;
}

}  // namespace

bool is_staged_name(const std::string& name) { return has_shape(name, kStagedPrefix, kStagedSuffix); }
bool is_record_name(const std::string& name) { return has_shape(name, kRecordPrefix, kRecordSuffix); }

bool is_game_file_name(const std::string& name) {
  return plain_name(name) && (name == "high score data save a.dat" || name == "high score data save b.dat" ||
                              name.ends_with(" qmk save a.dat") || name.ends_with(" qmk save b.dat"));
}

std::string record_bytes(const std::vector<StagedMove>& moves) {
  std::string bytes(kRecordHead);
  for (const StagedMove& m : moves) {
    for (const std::string* field : {&m.staged, &m.real, &m.backup}) {
      bytes += *field;
      bytes += '\0';
    }
  }
  bytes += kRecordTail;
  return bytes;
}

bool parse_record(const std::string& bytes, std::vector<StagedMove>& moves) {
  moves.clear();
  const bool old = bytes.starts_with(kOldRecordHead);
  const std::string_view head = old ? kOldRecordHead : kRecordHead;
  if (!bytes.starts_with(head) || !bytes.ends_with(kRecordTail) || bytes.size() < head.size() + kRecordTail.size())
    return false;
  std::string_view body(bytes);
  body = body.substr(head.size(), body.size() - head.size() - kRecordTail.size());
  std::vector<std::string> fields;
  while (!body.empty()) {
    const std::size_t end = body.find('\0');
    if (end == std::string_view::npos) return false;
    fields.emplace_back(body.substr(0, end));
    body.remove_prefix(end + 1);
  }
  const std::size_t width = old ? 2 : 3;
  if (fields.empty() || fields.size() % width != 0) return false;
  std::set<std::string> seen;
  for (std::size_t i = 0; i < fields.size(); i += width) {
    StagedMove m{fields[i], fields[i + 1], old ? "" : fields[i + 2], old};
    if (!is_staged_name(m.staged) || !plain_name(m.real) || (!m.backup.empty() && !is_staged_name(m.backup)))
      return false;
    // Every name of a record stands for one entry of its own.
    for (const std::string* name : {&m.staged, &m.real, &m.backup})
      if (!name->empty() && !seen.insert(*name).second) return false;
    moves.push_back(std::move(m));
  }
  return true;
}

int create_staged_file(Folder& folder, std::string& name, int& fd, Folder::Clock::time_point until) {
  // Made and locked under the folder's lock, so that no tidying up of
  // another instance sees it unlocked in between. An instance that keeps
  // the lock past `until` holds back only the commit.
  Folder::Lock lock = folder.lock(until);
  if (int e = create_fresh(folder, kStagedPrefix, kStagedSuffix, name, fd)) return e;
  file_step("staged file created");
  if (int e = lock_file(fd)) {
    ::close(fd);
    fd = -1;
    folder.remove(name);
    return e;
  }
  return 0;
}

int commit_staged(Folder& folder, const std::vector<StagedMove>& staged, Folder::Clock::time_point until) {
  std::vector<StagedMove> moves = staged;
  // Until the record is whole nothing is decided: the staged files and the
  // backups made so far go.
  auto abandon = [&](int e) {
    for (const StagedMove& m : moves) {
      folder.remove(m.staged);
      if (!m.backup.empty()) folder.remove(m.backup);
    }
    return e;
  };
  Folder::Lock lock = folder.lock(until);
  if (!lock.held()) return abandon(EWOULDBLOCK);
  std::set<std::string> own;
  for (const StagedMove& m : moves) own.insert(m.staged);
  // An older commit lands first; one that cannot land holds this one back.
  if (int e = finish_records(folder, own)) return abandon(e);
  for (StagedMove& m : moves) {
    struct stat st{};
    int e = folder.stat(m.real, st);
    if (e == 0 && !S_ISREG(st.st_mode)) e = kNotRegularFile;
    if (e == 0) e = make_backup(folder, m);
    if (e != 0 && e != ENOENT) return abandon(e);
  }

  std::string record;
  int fd = -1;
  if (int e = create_fresh(folder, kRecordPrefix, kRecordSuffix, record, fd)) return abandon(e);
  file_step("record created");
  int error = write_all(fd, record_bytes(moves)) ? 0 : (errno ? errno : EIO);
  if (!error) file_step("record written");
  if (!error) error = fsync_file(fd, record.c_str());
  ::close(fd);
  if (!error) file_step("record synced");
  if (!error) error = folder.sync();
  if (error) {
    // Whether the record reached the disk is not known: only once it is
    // gone are the staged files free to go.
    if (folder.remove(record) == 0) return abandon(error);
    return error;
  }
  file_step("folder synced");

  // From here on the pair ends whole: forward, or back when the file
  // system refuses a rename.
  const Resolution r = finish(folder, moves);
  if (r.outcome == Outcome::Stuck) return r.error;
  if (folder.remove(record) == 0) {
    file_step("record removed");
    remove_files_of(folder, moves);
  }
  return r.outcome == Outcome::Done ? 0 : r.error;
}

void recover_folder(Folder& folder, Folder::Clock::time_point until) {
  auto ours = [](const std::string& n) { return is_record_name(n) || is_staged_name(n); };
  const std::vector<std::string> names = folder.names();
  if (std::none_of(names.begin(), names.end(), ours)) return;

  Folder::Lock lock = folder.lock(until);
  if (!lock.held()) return;
  finish_records(folder, {});
}

}  // namespace tq
