// What the previous version of the game may have left in a folder when it
// was killed during a save. It wrote each file of a batch to a staged file
// (".tq-staged-N.tmp"), gave each file it replaced a second name (a backup,
// also a staged name), wrote a commit record (".tq-commit-N.rec": the head
// "tamberlow commit 2\n", then the staged, real and backup name of each
// file, each ended by a NUL, then "end\n"; the earliest records, headed
// "tamberlow commit\n", held staged and real names only), and renamed the
// staged files over the real ones.
//
// Kept short: a whole record is carried forward (back only where a file was
// plainly put back already) when the game settles the files it names, and
// the staged files that no record names are removed at the start. Nothing
// else of that design is kept.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <set>

#include "platform/journal.h"

namespace tq {

namespace {

bool shaped(const std::string& name, std::string_view prefix, std::string_view suffix) {
  return name.size() > prefix.size() + suffix.size() && name.starts_with(prefix) && name.ends_with(suffix) &&
         name.find('/') == std::string::npos;
}

bool staged_name(const std::string& name) { return shaped(name, ".tq-staged-", ".tmp"); }

// The moves of a whole record; false for one cut short or malformed.
bool parse(std::string_view bytes, std::vector<OldRecord::Move>& moves) {
  constexpr std::string_view kHead = "tamberlow commit 2\n", kFirstHead = "tamberlow commit\n", kTail = "end\n";
  const bool first = bytes.starts_with(kFirstHead);
  const std::string_view head = first ? kFirstHead : kHead;
  if (!bytes.starts_with(head) || !bytes.ends_with(kTail) || bytes.size() < head.size() + kTail.size()) return false;
  std::string_view body = bytes.substr(head.size(), bytes.size() - head.size() - kTail.size());
  std::vector<std::string> fields;
  for (std::size_t end = 0; !body.empty(); body.remove_prefix(end + 1)) {
    end = body.find('\0');
    if (end == std::string_view::npos) return false;
    fields.emplace_back(body.substr(0, end));
  }
  const std::size_t width = first ? 2 : 3;
  if (fields.empty() || fields.size() % width != 0) return false;
  for (std::size_t i = 0; i < fields.size(); i += width) {
    OldRecord::Move m{fields[i], fields[i + 1], first ? "" : fields[i + 2]};
    if (!staged_name(m.staged) || m.real.empty() || m.real.find('/') != std::string::npos ||
        (!m.backup.empty() && !staged_name(m.backup)))
      return false;
    moves.push_back(std::move(m));
  }
  return true;
}

}  // namespace

std::vector<OldRecord> tidy_old_entries(Folder& folder, const std::vector<std::string>& names) {
  std::vector<OldRecord> records;
  std::set<std::string> named;
  bool unread = false;  // a record that cannot be read may name any staged file
  for (const std::string& n : names) {
    if (!shaped(n, ".tq-commit-", ".rec")) continue;
    OldRecord record{n, {}};
    std::string bytes;
    int fd = -1;
    int e = folder.open(n, O_RDONLY, fd);
    if (!e) {
      e = folder.read_all(fd, n, bytes, 1 << 16);
      ::close(fd);
    }
    if (e) {
      unread = true;
    } else if (parse(bytes, record.moves)) {
      for (const auto& m : record.moves) named.insert({m.staged, m.backup});
      records.push_back(std::move(record));
    } else {
      folder.remove(n);  // cut short: it decided nothing
    }
  }
  // A staged file that nobody holds locked was left by a killed program.
  for (const std::string& n : names) {
    int fd = -1;
    if (unread || !staged_name(n) || named.count(n) || folder.open(n, O_RDONLY, fd) != 0) continue;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0 || errno != EWOULDBLOCK) folder.remove(n);
    ::close(fd);
  }
  return records;
}

int finish_old_record(Folder& folder, const OldRecord& record) {
  auto there = [&](const std::string& n) {
    struct stat st{};
    return !n.empty() && folder.stat(n, st) == 0;
  };
  // On its way back once a file was put back: its backup gone, and its staged file too.
  const bool back = std::any_of(record.moves.begin(), record.moves.end(),
                                [&](const auto& m) { return !m.backup.empty() && !there(m.backup) && !there(m.staged); });
  std::vector<std::string> left;  // what goes once the record is gone for good
  for (const auto& m : record.moves) {
    int e = 0;
    if (!back && there(m.staged)) e = folder.rename(m.staged, m.real);
    else if (back && there(m.backup)) e = folder.rename(m.backup, m.real);
    else if (back && m.backup.empty() && !there(m.staged)) e = folder.remove(m.real);  // new with that commit
    if (e) return e;
    left.push_back(back ? m.staged : m.backup);
  }
  int e = folder.sync();
  if (!e) e = folder.remove(record.name);
  if (!e) e = folder.sync();
  for (const std::string& n : left)
    if (!e && there(n)) folder.remove(n);
  return e;
}

}  // namespace tq
