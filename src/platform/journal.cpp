#include "platform/journal.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace tq {

namespace {

constexpr std::string_view kMagic = "tq journal 1\n";
constexpr std::size_t kLargestJournal = 16 << 20;

// FNV-1a, 64 bits.
struct Hash {
  std::uint64_t h = 14695981039346656037ull;
  void add(std::string_view s) {
    for (unsigned char c : s) h = (h ^ c) * 1099511628211ull;
  }
};

std::uint64_t names_hash(const std::vector<std::string>& names) {
  Hash hash;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i) hash.add(std::string_view("\0", 1));
    hash.add(names[i]);
  }
  return hash.h;
}

std::uint64_t checksum(const std::vector<std::string>& names, std::string_view body) {
  Hash hash{names_hash(names)};
  hash.add(body);
  return hash.h;
}

void put(std::string& out, std::uint64_t value, int width) {
  for (int i = 0; i < width; ++i) out += static_cast<char>(value >> (8 * i));
}

struct Reader {
  std::string_view rest;
  bool ok = true;
  std::string_view take(std::uint64_t n) {
    if (n > rest.size()) ok = false;
    std::string_view s = ok ? rest.substr(0, n) : std::string_view();
    rest.remove_prefix(s.size());
    return s;
  }
  std::uint64_t get(int width) {
    std::uint64_t value = 0;
    const std::string_view s = take(static_cast<std::uint64_t>(width));
    for (std::size_t i = s.size(); i-- > 0;) value = (value << 8) | static_cast<unsigned char>(s[i]);
    return value;
  }
};

// The file's room for what the batch writes, taken before anything is
// decided, so that a full disk cannot stop the journal half played.
int reserve([[maybe_unused]] int fd, [[maybe_unused]] const Change& c) {
#ifdef FALLOC_FL_KEEP_SIZE
  std::uint64_t end = c.cut ? c.length : 0;
  if (!c.runs.empty()) end = std::max<std::uint64_t>(end, c.runs.rbegin()->first + c.runs.rbegin()->second.size());
  if (end == 0 || ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(end)) == 0) return 0;
  return errno == ENOSPC || errno == EDQUOT ? errno : 0;  // a file system without it: written as it comes
#else
  return 0;
#endif
}

// Whether the user `uid` belongs to the group `gid` (in a browser, where
// every file is the one user's, no user does).
bool in_group([[maybe_unused]] uid_t uid, [[maybe_unused]] gid_t gid) {
#ifdef __EMSCRIPTEN__
  return false;
#else
  passwd pw{}, *found = nullptr;
  std::vector<char> text(16384);
  if (::getpwuid_r(uid, &pw, text.data(), text.size(), &found) != 0 || !found) return false;
  if (pw.pw_gid == gid) return true;
  std::vector<gid_t> groups(64);
  for (int n = 64;; groups.resize(static_cast<std::size_t>(n))) {
    n = static_cast<int>(groups.size());
    if (::getgrouplist(pw.pw_name, pw.pw_gid, groups.data(), &n) >= 0)
      return std::find(groups.begin(), groups.begin() + n, gid) != groups.begin() + n;
    if (n <= static_cast<int>(groups.size())) return false;
  }
#endif
}

// Whether the user `uid` may write the file `st` (its owner may make it
// writable at will).
bool may_write(uid_t uid, const struct stat& st) {
  if (uid == 0 || st.st_uid == uid) return true;
  return in_group(uid, st.st_gid) ? (st.st_mode & S_IWGRP) != 0 : (st.st_mode & S_IWOTH) != 0;
}

}  // namespace

void Change::write(std::uint64_t offset, std::string_view bytes) {
  if (cut && offset > length) {  // a file written anew holds zeros up to there
    const std::string gap(offset - length, '\0');
    write(length, gap);
  }
  const std::uint64_t end = offset + bytes.size();
  if (cut) length = std::max(length, end);
  // The runs that overlap or touch [offset, end) become one.
  auto first = runs.upper_bound(offset);
  if (first != runs.begin() && std::prev(first)->first + std::prev(first)->second.size() >= offset) --first;
  auto last = first;
  std::uint64_t start = offset, stop = end;
  for (; last != runs.end() && last->first <= end; ++last) {
    start = std::min(start, last->first);
    stop = std::max<std::uint64_t>(stop, last->first + last->second.size());
  }
  std::string merged(stop - start, '\0');
  for (auto it = first; it != last; ++it) merged.replace(it->first - start, it->second.size(), it->second);
  merged.replace(offset - start, bytes.size(), bytes);
  runs.erase(first, last);
  runs.emplace(start, std::move(merged));
}

void Change::lay_over(std::uint64_t offset, std::string& out) const {
  const std::uint64_t end = offset + out.size();
  if (cut && end > length) out.replace(length > offset ? length - offset : 0, std::string::npos, end - std::max(length, offset), '\0');
  for (const auto& [at, bytes] : runs) {
    const std::uint64_t from = std::max(at, offset), to = std::min<std::uint64_t>(at + bytes.size(), end);
    if (from < to) out.replace(from - offset, to - from, bytes, from - at, to - from);
  }
}

std::string journal_name(const std::vector<std::string>& names) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex(16, '0');
  const std::uint64_t h = names_hash(names);
  for (int i = 0; i < 16; ++i) hex[static_cast<std::size_t>(i)] = kDigits[(h >> (60 - 4 * i)) & 15];
  return ".tq-" + hex + ".journal";
}

std::string journal_bytes(const std::vector<std::string>& names, const std::vector<Change>& changes) {
  std::string out(kMagic);
  for (const Change& c : changes) {
    put(out, c.cut, 1);
    put(out, c.length, 8);
    put(out, c.runs.size(), 4);
    for (const auto& [at, bytes] : c.runs) {
      put(out, at, 8);
      put(out, bytes.size(), 4);
      out += bytes;
    }
  }
  put(out, checksum(names, out), 8);
  return out;
}

bool read_journal(std::string_view bytes, const std::vector<std::string>& names, std::vector<Change>& changes) {
  changes.assign(names.size(), Change{});
  if (bytes.size() < kMagic.size() + 8 || !bytes.starts_with(kMagic)) return false;
  const std::string_view body = bytes.substr(0, bytes.size() - 8);
  if (Reader{bytes.substr(body.size())}.get(8) != checksum(names, body)) return false;
  Reader r{body.substr(kMagic.size())};
  for (Change& c : changes) {
    const std::uint64_t cut = r.get(1);
    c.cut = cut == 1;
    c.length = r.get(8);
    r.ok = r.ok && cut <= 1 && c.length <= kBatchFileLimit;
    for (std::uint64_t n = r.get(4); n > 0 && r.ok; --n) {
      const std::uint64_t at = r.get(8);
      const std::string_view run = r.take(r.get(4));
      r.ok = r.ok && at <= kBatchFileLimit && run.size() <= kBatchFileLimit - at;
      c.runs.emplace(at, run);
    }
    const bool whole = c.runs.empty() ? c.length == 0 : c.runs.size() == 1 && c.runs.begin()->first == 0 &&
                                                            c.runs.begin()->second.size() == c.length;
    r.ok = r.ok && (!c.cut || whole);
  }
  return r.ok && r.rest.empty();
}


// ---- the folder's journals ----------------------------------------------------

// Descriptors of a set's files, closed at the end.
struct Journal::Files {
  std::vector<int> fd;
  explicit Files(std::size_t n) : fd(n, -1) {}
  ~Files() {
    for (int f : fd)
      if (f >= 0) ::close(f);
  }
};

void Journal::declare(std::vector<std::string> names) {
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  // The latest few are kept (the game uses two at a time: a character's, the table's).
  std::erase(sets_, names);
  if (sets_.size() >= 8) sets_.erase(sets_.begin());
  sets_.push_back(std::move(names));
}

// The file alone, and each declared set that holds it.
std::vector<std::vector<std::string>> Journal::sets_of(const std::string& name) const {
  std::vector<std::vector<std::string>> out{{name}};
  for (const auto& set : sets_)
    if (set.size() > 1 && std::find(set.begin(), set.end(), name) != set.end()) out.push_back(set);
  return out;
}

void Journal::start(std::string (*partner)(const std::string&)) {
  const std::vector<std::string> names = folder_.names();
  auto ours = [](const std::string& n) { return n.starts_with(".tq-") && n.ends_with(".journal"); };
  if (std::none_of(names.begin(), names.end(), ours)) return;
  Folder::Lock lock = folder_.lock(false);
  if (!lock.held()) return;
  // The sets each journal name stands for, in one pass over the names.
  std::map<std::string, std::vector<std::string>> sets;
  for (const std::string& n : names) {
    if (ours(n)) continue;
    sets.emplace(journal_name({n}), std::vector<std::string>{n});
    const std::string other = partner ? partner(n) : "";
    if (other.empty() || other == n) continue;
    std::vector<std::string> set = {std::min(n, other), std::max(n, other)};
    sets.emplace(journal_name(set), std::move(set));
  }
  for (const std::string& n : names) {
    auto found = ours(n) ? sets.find(n) : sets.end();
    if (found != sets.end()) finish(found->second, true);
  }
}

int Journal::settle(const std::string& name) {
  int error = 0;
  for (const auto& names : sets_of(name)) {
    for (const std::string& n : names) through_.erase(n);
    struct stat st{};
    if (folder_.stat(journal_name(names), st) == ENOENT) continue;
    // Without the lock (another program finishing it), read through it.
    Folder::Lock lock = folder_.lock(true);
    std::vector<Change> changes;
    bool blocked = false;
    const int e = finish(names, lock.held(), &changes, &blocked);
    if (e && blocked) error = e;
    for (std::size_t i = 0; e && i < changes.size(); ++i) through_[names[i]] = {std::move(changes[i]), e};
  }
  return error;
}

const Change* Journal::through(const std::string& name, int& error) const {
  auto found = through_.find(name);
  error = found == through_.end() ? 0 : found->second.second;
  return found == through_.end() ? nullptr : &found->second.first;
}

int Journal::finish(const std::vector<std::string>& names, bool may_change, std::vector<Change>* through,
                    bool* blocked) {
  const std::string name = journal_name(names);
  // Only a journal that its writer could have played by hand is read.
  struct stat st{};
  if (int e = folder_.stat(name, st)) return e == ENOENT ? 0 : e;
  if (!S_ISREG(st.st_mode) || st.st_nlink != 1) return kNotRegularFile;
  if (st.st_size > static_cast<off_t>(kLargestJournal)) return EFBIG;
  bool trusted = !(st.st_mode & (S_IWGRP | S_IWOTH));
  for (std::size_t i = 0; trusted && st.st_uid != ::geteuid() && i < names.size(); ++i) {
    struct stat file{};
    const int e = folder_.stat(names[i], file);
    trusted = e == ENOENT || (e == 0 && may_write(st.st_uid, file));
  }
  if (!trusted) return EACCES;
  // From here the files may be half written: what cannot be read blocks them.
  int fd = -1;
  std::string bytes;
  int e = folder_.open(name, O_RDONLY, fd);
  if (e == ENOENT) return 0;
  if (!e) {
    struct stat now{};
    const bool same = ::fstat(fd, &now) == 0 && now.st_ino == st.st_ino && now.st_dev == st.st_dev && now.st_nlink == 1;
    e = same ? folder_.read_all(fd, name, bytes, kLargestJournal) : kNotRegularFile;
    ::close(fd);
  }
  if (blocked) *blocked = e != 0;
  if (e) return e;
  // A torn journal decided nothing: no file was touched from it. A whole
  // one is played, and the folder made durable before it goes: a file made
  // by the program that was killed may not be yet.
  std::vector<Change> changes;
  const bool whole = read_journal(bytes, names, changes);
  if (whole && through) *through = changes;
  if (!may_change) return kLockBusy;
  Files files(names.size());
  if (whole && ((e = play(names, changes, files)) || (e = folder_.sync()))) return e;
  if ((e = folder_.remove(name))) return e;
  if (through) through->clear();
  return folder_.sync();
}

// Writes the changes into the files: each opened (and created when
// missing), its runs written, cut to its length when written anew, made
// durable; then the folder, when a file was created.
int Journal::play(const std::vector<std::string>& names, const std::vector<Change>& changes, Files& files) {
  bool created = false;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (files.fd[i] >= 0) continue;
    struct stat st{};
    created = created || folder_.stat(names[i], st) == ENOENT;
    if (int e = folder_.open(names[i], O_RDWR | O_CREAT, files.fd[i])) return e;
  }
  for (std::size_t i = 0; i < names.size(); ++i) {
    const Change& c = changes[i];
    for (const auto& [at, bytes] : c.runs)
      if (int e = folder_.write(files.fd[i], names[i], static_cast<std::int64_t>(at), bytes)) return e;
    if (c.cut)
      if (int e = folder_.truncate(files.fd[i], names[i], static_cast<std::int64_t>(c.length))) return e;
    if (int e = folder_.sync_file(files.fd[i], names[i])) return e;
  }
  return created ? folder_.sync() : 0;
}

int Journal::commit(const Changes& batch) {
  std::vector<std::string> names;
  std::vector<Change> changes;
  for (const auto& [name, change] : batch) {
    names.push_back(name);
    changes.push_back(change);
  }
  declare(names);
  Folder::Lock lock = folder_.lock(true);
  if (int e = lock.error()) return e;
  for (const std::string& n : names)
    for (const auto& set : sets_of(n))
      if (int e = finish(set, true)) return e;
  // Each file that exists is opened, and its room taken, before anything is
  // decided: one that cannot be written leaves the old files as they were.
  // The journal may be read by those who may read every one of them.
  Files files(names.size());
  mode_t mode = 0644;
  for (std::size_t i = 0; i < names.size(); ++i) {
    struct stat st{};
    int e = folder_.open(names[i], O_RDWR, files.fd[i]);
    if (!e && ::fstat(files.fd[i], &st) == 0) mode &= st.st_mode | 0600;
    if (!e) e = reserve(files.fd[i], changes[i]);
    if (e && e != ENOENT) return e;
  }
  const std::string bytes = journal_bytes(names, changes);
  if (bytes.size() > kLargestJournal) return EFBIG;
  const std::string name = journal_name(names);
  int fd = -1;
  int e = folder_.open(name, O_RDWR | O_CREAT | O_EXCL, fd, mode);
  // A folder the player may not write to, holding files the player may:
  // written in place, without a journal.
  if (e == EACCES || e == EPERM || e == EROFS) return play(names, changes, files);
  if (e) return e;
  e = folder_.write(fd, name, 0, bytes);
  if (!e) e = folder_.sync_file(fd, name);
  if (!e) e = folder_.sync();
  if (e) {
    // Nothing is decided: the journal is torn first, so that should it
    // outlive its removal it is never played.
    folder_.truncate(fd, name, 0);
    ::close(fd);
    folder_.remove(name);
    return e;
  }
  ::close(fd);
  // Decided: should a step fail from here on, the next access finishes it.
  if ((e = play(names, changes, files))) return e;
  if ((e = folder_.remove(name))) return e;
  return folder_.sync();
}

}  // namespace tq
