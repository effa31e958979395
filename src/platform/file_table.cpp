#include "platform/file_table.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <random>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/commit_record.h"
#include "platform/file_steps.h"

namespace tq {

// ---- error messages ---------------------------------------------------------

namespace {

struct ErrorText {
  int number;
  std::string_view message;
};

constexpr std::array<ErrorText, 12> kErrorTexts{{
    {err::kIllegalFunctionCall, "Illegal function call"},
    {err::kBadFileNameOrNumber, "Bad file name or number"},
    {err::kFileNotFound, "File not found"},
    {err::kBadFileMode, "Bad file mode"},
    {err::kFileAlreadyOpen, "File already open"},
    {err::kInputPastEnd, "Input past end of file"},
    {err::kBadRecordNumber, "Bad record number"},
    {err::kBadFileName, "Bad file name"},
    {err::kDeviceUnavailable, "Device unavailable"},
    {err::kPermissionDenied, "Permission denied"},
    {err::kPathFileAccessError, "Path/File access error"},
    {err::kPathNotFound, "Path not found"},
}};

constexpr int kEndOfFileByte = 26;
constexpr int kHighestFileNumber = 255;

std::error_condition condition_of(int errno_value) {
  return std::error_code(errno_value, std::generic_category()).default_error_condition();
}

bool is_permission(const std::error_condition& c) {
  return c == std::errc::permission_denied || c == std::errc::operation_not_permitted ||
         c == std::errc::read_only_file_system || c == std::errc::text_file_busy ||
         c == std::errc::device_or_resource_busy;
}

// The game's error for a host failure (an errno value, or kNotRegularFile)
// while opening a file.
int open_error(int e, FileMode mode) {
  if (e == kNotRegularFile) return err::kPathFileAccessError;
  const std::error_condition c = condition_of(e);
  if (c == std::errc::no_such_file_or_directory) return mode == FileMode::Read ? err::kFileNotFound : err::kPathNotFound;
  if (c == std::errc::not_a_directory) return err::kPathNotFound;
  if (is_permission(c)) return err::kPermissionDenied;
  if (c == std::errc::filename_too_long || c == std::errc::invalid_argument || c == std::errc::illegal_byte_sequence)
    return err::kBadFileName;
  if (c == std::errc::no_such_device || c == std::errc::no_such_device_or_address) return err::kDeviceUnavailable;
  if (c == std::errc::is_a_directory) return err::kPathFileAccessError;
  return err::kFileNotFound;
}

// The game's error for a host failure while reading, writing or committing.
int io_error(int e) {
  if (e == kNotRegularFile) return err::kPathFileAccessError;
  return is_permission(condition_of(e)) ? err::kPermissionDenied : err::kPathFileAccessError;
}

int io_error_now() { return errno != 0 ? io_error(errno) : err::kPathFileAccessError; }

// Only a plain name of a file in the program's folder is accepted: no
// folder part, no way up or out of the folder.
bool plain_file_name(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  if (name.find_first_of(std::string_view("/\\\0", 3)) != std::string_view::npos) return false;
  return !std::filesystem::path(std::string(name)).is_absolute();
}

// A stream over a descriptor of its own (the given one stays open).
std::FILE* stream_of_copy(int fd, const char* how) {
  const int own = ::dup(fd);
  if (own < 0) return nullptr;
  std::FILE* f = ::fdopen(own, how);
  if (!f) ::close(own);
  return f;
}

}  // namespace

std::string_view error_message(int number) {
  for (const ErrorText& e : kErrorTexts)
    if (e.number == number) return e.message;
  return "Unknown error";
}

// ---- the table --------------------------------------------------------------

struct FileTable::Open {
  std::FILE* file = nullptr;
  FileMode mode = FileMode::Read;
  std::string staged_name;  // the real name when written through a batch
  bool at_end = false;      // byte 26 or the true end has been met

  ~Open() {
    if (file) std::fclose(file);
  }

  // The next byte without taking it, or EOF (also for byte 26).
  int peek() {
    if (at_end) return EOF;
    int c = std::fgetc(file);
    if (c == EOF || c == kEndOfFileByte) {
      at_end = true;
      return EOF;
    }
    std::ungetc(c, file);
    return c;
  }
  int get() {
    int c = peek();
    if (c != EOF) std::fgetc(file);
    return c;
  }
};

struct FileTable::Staged {
  std::string temp;  // the staged file's name in the folder
  int fd = -1;       // held open (and locked) until the commit or the drop
  bool replaces = false;  // a real file exists: its permissions and owner go over
  struct stat real{};
  int error = 0;  // the first write failure, which forbids the commit

  ~Staged() {
    if (fd >= 0) ::close(fd);
  }
};

namespace {

// A save or a write-back waits this long in all for another instance
// holding the folder's lock, then fails.
constexpr auto kBatchWait = std::chrono::seconds(5);

// Tidying up never waits: when another instance holds the lock, it is tried
// again at the next opening of a file.
Folder::Clock::time_point no_wait() { return Folder::Clock::now(); }

}  // namespace

FileTable::FileTable(std::filesystem::path folder) : folder_(std::move(folder)) { recover_folder(folder_, no_wait()); }

FileTable::~FileTable() { close_all(); }

int FileTable::open(std::string_view name, FileMode mode, int number) {
  if (number < 1 || number > kHighestFileNumber) return err::kBadFileNameOrNumber;
  if (mode != FileMode::Read && mode != FileMode::Write && mode != FileMode::Positional) return err::kBadFileMode;
  if (open_.count(number)) return err::kFileAlreadyOpen;
  if (!plain_file_name(name)) return err::kBadFileName;
  // A commit that a killed instance left half done is finished before any
  // file of the folder is read or written anew.
  if (staged_.empty()) recover_folder(folder_, no_wait());

  const std::string key(name);
  auto entry = std::make_unique<Open>();
  entry->mode = mode;
  if (batch_ && mode != FileMode::Read) {
    // A file of the batch that cannot be written forbids the commit: the
    // others must not reach the folder without it.
    if (int e = open_staged(key, mode, *entry)) {
      if (e != err::kFileAlreadyOpen) batch_failed_ = true;
      return e;
    }
  } else {
    static constexpr struct {
      FileMode mode;
      int flags;
      const char* how;
    } kInPlace[] = {
        {FileMode::Read, O_RDONLY, "rb"},
        {FileMode::Write, O_WRONLY | O_CREAT | O_TRUNC, "wb"},
        {FileMode::Positional, O_RDWR | O_CREAT, "r+b"},
    };
    for (const auto& way : kInPlace) {
      if (way.mode != mode) continue;
      int fd = -1;
      if (int e = folder_.open(key, way.flags, fd)) return open_error(e, mode);
      entry->file = ::fdopen(fd, way.how);
      if (!entry->file) {
        const int e = errno;
        ::close(fd);
        return open_error(e, mode);
      }
    }
  }
  open_.emplace(number, std::move(entry));
  return 0;
}

// Opens `name` of a batch: its staged file, made now or gone on with.
int FileTable::open_staged(const std::string& name, FileMode mode, Open& entry) {
  auto found = staged_.find(name);
  if (found == staged_.end()) {
    auto staged = std::make_unique<Staged>();
    if (int e = stage(name, mode, *staged)) return e;
    found = staged_.emplace(name, std::move(staged)).first;
  } else {
    // Opened again in the same batch: go on from what was staged so far.
    for (const auto& [n, other] : open_)
      if (other->staged_name == name) return err::kFileAlreadyOpen;
    if (mode == FileMode::Write && ::ftruncate(found->second->fd, 0) != 0) return io_error_now();
    ::lseek(found->second->fd, 0, SEEK_SET);
  }
  entry.file = stream_of_copy(found->second->fd, mode == FileMode::Write ? "wb" : "r+b");
  if (!entry.file) return io_error_now();
  entry.staged_name = name;
  return 0;
}

// A fresh staged file for `name`, holding a copy of the real file for a
// positional file.
int FileTable::stage(const std::string& name, FileMode mode, Staged& staged) {
  // A file that exists must be open to writing, as it would be in place:
  // the commit must not replace a write-protected file.
  int real = -1;
  int e = folder_.open(name, O_RDWR, real);
  if (e && e != ENOENT) return open_error(e, mode);
  if (real >= 0) {
    staged.replaces = ::fstat(real, &staged.real) == 0;
  }
  e = create_staged_file(folder_, staged.temp, staged.fd, batch_until_);
  if (e) {
    if (real >= 0) ::close(real);
    return open_error(e, mode);
  }
  if (real >= 0 && mode == FileMode::Positional) {
    e = copy_contents(real, staged.fd);
    file_step("staged file written");
    if (e) folder_.remove(staged.temp);
  }
  if (real >= 0) ::close(real);
  return e ? io_error(e) : 0;
}

int FileTable::close(int number) {
  auto found = open_.find(number);
  if (found == open_.end()) return 0;
  std::unique_ptr<Open> entry = std::move(found->second);
  open_.erase(found);
  errno = 0;
  int e = std::fclose(std::exchange(entry->file, nullptr)) == 0 ? 0 : io_error_now();
  if (e) note_failure(*entry, e);
  return e;
}

void FileTable::note_failure(const Open& entry, int error) {
  if (entry.staged_name.empty()) return;
  auto staged = staged_.find(entry.staged_name);
  if (staged != staged_.end() && staged->second->error == 0) staged->second->error = error;
}

FileTable::Open* FileTable::find(int number, FileMode mode, int& error) {
  auto found = open_.find(number);
  if (found == open_.end()) {
    error = err::kBadFileNameOrNumber;
    return nullptr;
  }
  if (found->second->mode != mode) {
    error = err::kBadFileMode;
    return nullptr;
  }
  error = 0;
  return found->second.get();
}

int FileTable::write_line(int number, std::string_view text) {
  int e = 0;
  Open* f = find(number, FileMode::Write, e);
  if (!f) return e;
  errno = 0;
  bool ok = std::fwrite(text.data(), 1, text.size(), f->file) == text.size() && std::fwrite("\r\n", 1, 2, f->file) == 2;
  if (ok) return 0;
  e = io_error_now();
  note_failure(*f, e);
  return e;
}

int FileTable::read_field(int number, std::string& out) {
  out.clear();
  int e = 0;
  Open* f = find(number, FileMode::Read, e);
  if (!f) return e;

  auto blank = [](int c) { return c == ' ' || c == '\t'; };
  auto ends_field = [](int c) { return c == EOF || c == ',' || c == '\r' || c == '\n'; };

  while (blank(f->peek())) f->get();
  if (f->peek() == EOF) return std::ferror(f->file) ? err::kPathFileAccessError : err::kInputPastEnd;

  if (f->peek() == '"') {
    f->get();
    for (int c = f->get(); c != EOF && c != '"'; c = f->get()) out += static_cast<char>(c);
    while (!ends_field(f->peek())) f->get();
  } else {
    while (!ends_field(f->peek())) out += static_cast<char>(f->get());
    out.erase(out.find_last_not_of(" \t") + 1);
  }

  // The comma or the whole line end (CR LF, LF CR, CR or LF) is taken.
  int c = f->get();
  if (c == '\r' && f->peek() == '\n') f->get();
  else if (c == '\n' && f->peek() == '\r') f->get();

  if (std::ferror(f->file)) {
    out.clear();
    return err::kPathFileAccessError;
  }
  return 0;
}

namespace {

// Seeks to the 0-based byte `offset` of a positional file.
bool seek_to(std::FILE* file, std::int64_t offset) {
  errno = 0;
  return std::fseek(file, static_cast<long>(offset), SEEK_SET) == 0;
}

bool valid_offset(std::int64_t position) {
  return position >= 1 && position - 1 <= static_cast<std::int64_t>(LONG_MAX) - 8;
}

}  // namespace

int FileTable::read_float_at(int number, std::int64_t position, float& out) {
  out = 0;
  int e = 0;
  Open* f = find(number, FileMode::Positional, e);
  if (!f) return e;
  if (!valid_offset(position)) return err::kBadRecordNumber;
  if (!seek_to(f->file, position - 1)) return io_error_now();

  std::array<unsigned char, 4> bytes{};  // the part past the end reads as zeros
  std::fread(bytes.data(), 1, bytes.size(), f->file);
  if (std::ferror(f->file)) {
    std::clearerr(f->file);
    return err::kPathFileAccessError;
  }
  std::clearerr(f->file);
  std::uint32_t bits = 0;
  for (int i = 3; i >= 0; --i) bits = (bits << 8) | bytes[static_cast<std::size_t>(i)];
  out = std::bit_cast<float>(bits);
  return 0;
}

int FileTable::write_float_at(int number, std::int64_t position, float value) {
  int e = 0;
  Open* f = find(number, FileMode::Positional, e);
  if (!f) return e;
  if (!valid_offset(position)) return err::kBadRecordNumber;

  auto fail = [&] {
    int error = io_error_now();
    std::clearerr(f->file);
    note_failure(*f, error);
    return error;
  };

  // Past the end the file is first filled up with zero bytes.
  errno = 0;
  if (std::fseek(f->file, 0, SEEK_END) != 0) return fail();
  long size = std::ftell(f->file);
  if (size < 0) return fail();
  for (std::int64_t gap = position - 1 - size; gap > 0;) {
    static constexpr std::array<char, 4096> kZeros{};
    auto n = static_cast<std::size_t>(std::min<std::int64_t>(gap, kZeros.size()));
    if (std::fwrite(kZeros.data(), 1, n, f->file) != n) return fail();
    gap -= static_cast<std::int64_t>(n);
  }

  auto bits = std::bit_cast<std::uint32_t>(value);
  std::array<unsigned char, 4> bytes{};
  for (std::size_t i = 0; i < 4; ++i) bytes[i] = static_cast<unsigned char>(bits >> (8 * i));
  if (!seek_to(f->file, position - 1)) return fail();
  if (std::fwrite(bytes.data(), 1, bytes.size(), f->file) != bytes.size()) return fail();
  if (std::fflush(f->file) != 0) return fail();
  return 0;
}

bool FileTable::exists(std::string_view name) {
  if (!plain_file_name(name)) return false;
  if (staged_.empty()) recover_folder(folder_, no_wait());
  // Whatever stands under the name but a folder: a link or a FIFO there is
  // refused when it is opened, rather than taken for a missing file.
  struct stat st{};
  return folder_.stat(std::string(name), st) == 0 && !S_ISDIR(st.st_mode);
}

// ---- batches ----------------------------------------------------------------

void FileTable::begin_batch() {
  batch_ = true;
  batch_until_ = Folder::Clock::now() + kBatchWait;
}

int FileTable::commit_batch() {
  if (!batch_) return 0;
  int error = 0;
  // Files of the batch still open are closed first, so all is written.
  for (auto it = open_.begin(); it != open_.end();) {
    if (it->second->staged_name.empty()) {
      ++it;
      continue;
    }
    int number = it->first;
    ++it;
    if (int e = close(number); e && !error) error = e;
  }
  file_step("staged files written");
  // A write that failed was reported when it failed; the batch is then
  // dropped without a second report, leaving the old files as they were.
  bool failed = error != 0 || batch_failed_;
  for (const auto& [name, staged] : staged_)
    if (staged->error) failed = true;
  // Each new file takes the permissions and owner of the one it replaces,
  // and is on the disk before anything is renamed.
  for (auto it = staged_.begin(); !failed && it != staged_.end(); ++it) {
    Staged& st = *it->second;
    if (st.replaces) keep_owner_and_mode(st.fd, st.real);
    if (::fsync(st.fd) != 0) {
      error = io_error_now();
      failed = true;
    }
    file_step("staged file synced");
  }
  if (failed) {
    drop_batch();
    return error;
  }
  std::vector<StagedMove> moves;
  for (const auto& [name, staged] : staged_) moves.push_back({staged->temp, name});
  if (int e = commit_staged(folder_, moves, batch_until_)) error = io_error(e);
  staged_.clear();  // closes the staged files, which now bear the real names
  batch_ = false;
  batch_failed_ = false;
  return error;
}

void FileTable::drop_batch() {
  for (auto it = open_.begin(); it != open_.end();) {
    if (it->second->staged_name.empty()) ++it;
    else it = open_.erase(it);
  }
  for (const auto& [name, staged] : staged_) folder_.remove(staged->temp);
  staged_.clear();
  batch_ = false;
  batch_failed_ = false;
}

void FileTable::close_all() {
  drop_batch();
  open_.clear();
}

}  // namespace tq
