#include "platform/file_table.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <bit>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <system_error>
#include <utility>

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

// The game's error for a host failure while reading, writing or committing
// (kLockBusy: another program held the folder's lock too long).
int io_error(int e) {
  if (e == kLockBusy) return err::kPermissionDenied;
  if (e == kNotRegularFile || e == EBUSY || e == ETXTBSY) return err::kPathFileAccessError;
  return is_permission(condition_of(e)) ? err::kPermissionDenied : err::kPathFileAccessError;
}

// The game's pairs: "NAME a.dat" is written with "NAME b.dat".
std::string partner(const std::string& name) {
  if (name.size() < 5 || !name.ends_with(".dat")) return "";
  std::string other = name;
  char& letter = other[other.size() - 5];
  if (letter != 'a' && letter != 'b') return "";
  letter = letter == 'a' ? 'b' : 'a';
  return other;
}

// Only a plain name of a file in the program's folder is accepted: no
// folder part, no way up or out of the folder.
bool plain_file_name(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  if (name.find_first_of(std::string_view("/\\\0", 3)) != std::string_view::npos) return false;
  return !std::filesystem::path(std::string(name)).is_absolute();
}

bool valid_offset(std::int64_t position) {
  return position >= 1 && position - 1 <= static_cast<std::int64_t>(LONG_MAX) - 8;
}

std::string float_bytes(float value) {
  const auto bits = std::bit_cast<std::uint32_t>(value);
  std::string bytes(4, '\0');
  for (std::size_t i = 0; i < 4; ++i) bytes[i] = static_cast<char>(bits >> (8 * i));
  return bytes;
}

}  // namespace

std::string_view error_message(int number) {
  for (const ErrorText& e : kErrorTexts)
    if (e.number == number) return e.message;
  return "Unknown error";
}

// ---- the table --------------------------------------------------------------

struct FileTable::Open {
  FileMode mode = FileMode::Read;
  std::string name;
  std::FILE* file = nullptr;  // read mode
  std::string bytes;          // read mode through a journal: the file as it makes it
  std::size_t taken = 0;      // of those bytes
  int fd = -1;                // write and positional modes (in a batch: the file beneath, if any)
  Change through;             // positional mode: what a journal that stays makes of the file
  int held_back = 0;          // in place under such a journal: why it may not be written
  Change* change = nullptr;   // in a batch: what the file receives
  std::int64_t at = 0;        // write mode in place: where the next line goes
  bool at_end = false;        // read mode: byte 26 or the true end has been met

  ~Open() {
    if (file) std::fclose(file);
    if (fd >= 0) ::close(fd);
  }

  // The next byte without taking it, or EOF (also for byte 26).
  int peek() {
    if (at_end) return EOF;
    int c = !file ? (taken < bytes.size() ? static_cast<unsigned char>(bytes[taken]) : EOF) : std::fgetc(file);
    if (c == EOF || c == kEndOfFileByte) {
      at_end = true;
      return EOF;
    }
    if (file) std::ungetc(c, file);
    return c;
  }
  int get() {
    int c = peek();
    if (c != EOF && file) std::fgetc(file);
    if (c != EOF && !file) ++taken;
    return c;
  }
  bool failed() const { return file && std::ferror(file); }
};

FileTable::FileTable(std::filesystem::path folder) : folder_(std::move(folder)) { journal_.start(partner); }

FileTable::~FileTable() { close_all(); }

void FileTable::pair(const std::string& a, const std::string& b) { journal_.declare({a, b}); }

int FileTable::open(std::string_view name, FileMode mode, int number) {
  if (number < 1 || number > kHighestFileNumber) return err::kBadFileNameOrNumber;
  if (mode != FileMode::Read && mode != FileMode::Write && mode != FileMode::Positional) return err::kBadFileMode;
  if (open_.count(number)) return err::kFileAlreadyOpen;
  if (!plain_file_name(name)) return err::kBadFileName;

  auto entry = std::make_unique<Open>();
  entry->mode = mode;
  entry->name = std::string(name);
  // A save that could not be finished is read as it decided, never half.
  if (int e = journal_.settle(entry->name)) {
    batch_failed_ = batch_failed_ || (batch_ && mode != FileMode::Read);  // the others must not land without it
    return io_error(e);
  }
  int held_back = 0;
  const Change* through = journal_.through(entry->name, held_back);
  // Written in place, the file would be undone when the journal lands.
  if (through && mode == FileMode::Write && !batch_) return io_error(held_back);
  if (through && mode == FileMode::Read) {
    int fd = -1;
    int e = through->cut ? 0 : folder_.open(entry->name, O_RDONLY, fd);
    if (fd >= 0) e = folder_.read_all(fd, entry->name, entry->bytes, kBatchFileLimit);
    if (fd >= 0) ::close(fd);
    if (e && e != ENOENT) return io_error(e);
    std::uint64_t end = through->cut ? through->length : entry->bytes.size();
    if (!through->runs.empty()) end = std::max<std::uint64_t>(end, through->runs.rbegin()->first + through->runs.rbegin()->second.size());
    entry->bytes.resize(end, '\0');
    through->lay_over(0, entry->bytes);
  } else if (mode == FileMode::Read) {
    int fd = -1;
    if (int e = folder_.open(entry->name, O_RDONLY, fd)) return open_error(e, mode);
    entry->file = ::fdopen(fd, "rb");
    if (!entry->file) {
      const int e = errno;
      ::close(fd);
      return open_error(e, mode);
    }
  } else if (batch_) {
    for (const auto& [n, other] : open_)
      if (other->change && other->name == entry->name) return err::kFileAlreadyOpen;
    // Checked as an opening in place would be: a file that cannot be
    // written forbids the commit, as the others must not land without it.
    int e = folder_.open(entry->name, O_RDWR, entry->fd);
    struct stat folder{};
    if (e == ENOENT && folder_.stat(".", folder) == 0) e = 0;  // a file the commit makes
    if (e) {
      batch_failed_ = true;
      return open_error(e, mode);
    }
    Change& change = changes_[entry->name];  // opened again: goes on from there
    if (mode == FileMode::Write) {
      change = Change{};
      change.cut = true;
    }
    entry->change = &change;
  } else {
    const int flags = mode == FileMode::Write ? O_WRONLY | O_CREAT | O_TRUNC : O_RDWR | O_CREAT;
    if (int e = folder_.open(entry->name, flags, entry->fd)) return open_error(e, mode);
  }
  if (through && mode == FileMode::Positional) entry->through = *through;
  if (through && !batch_) entry->held_back = held_back;
  open_.emplace(number, std::move(entry));
  return 0;
}

int FileTable::close(int number) {
  open_.erase(number);
  return 0;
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
  std::string line(text);
  line += "\r\n";
  if (f->change) {
    f->change->write(f->change->length, line);
    return 0;
  }
  if ((e = folder_.write(f->fd, f->name, f->at, line))) return io_error(e);
  f->at += static_cast<std::int64_t>(line.size());
  return 0;
}

int FileTable::read_field(int number, std::string& out) {
  out.clear();
  int e = 0;
  Open* f = find(number, FileMode::Read, e);
  if (!f) return e;

  auto blank = [](int c) { return c == ' ' || c == '\t'; };
  auto ends_field = [](int c) { return c == EOF || c == ',' || c == '\r' || c == '\n'; };

  while (blank(f->peek())) f->get();
  if (f->peek() == EOF) return f->failed() ? err::kPathFileAccessError : err::kInputPastEnd;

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

  if (f->failed()) {
    out.clear();
    return err::kPathFileAccessError;
  }
  return 0;
}

int FileTable::read_float_at(int number, std::int64_t position, float& out) {
  out = 0;
  int e = 0;
  Open* f = find(number, FileMode::Positional, e);
  if (!f) return e;
  if (!valid_offset(position)) return err::kBadRecordNumber;

  std::string bytes(4, '\0');  // the part past the end reads as zeros
  if (f->fd >= 0) {
    ssize_t n = 0;
    while ((n = ::pread(f->fd, bytes.data(), bytes.size(), position - 1)) < 0 && errno == EINTR) {
    }
    if (n < 0) return err::kPathFileAccessError;
  }
  f->through.lay_over(static_cast<std::uint64_t>(position - 1), bytes);
  if (f->change) f->change->lay_over(static_cast<std::uint64_t>(position - 1), bytes);
  std::uint32_t bits = 0;
  for (int i = 3; i >= 0; --i) bits = (bits << 8) | static_cast<unsigned char>(bytes[static_cast<std::size_t>(i)]);
  out = std::bit_cast<float>(bits);
  return 0;
}

int FileTable::write_float_at(int number, std::int64_t position, float value) {
  int e = 0;
  Open* f = find(number, FileMode::Positional, e);
  if (!f) return e;
  if (!valid_offset(position)) return err::kBadRecordNumber;
  if (f->change) {
    if (static_cast<std::uint64_t>(position) + 3 > kBatchFileLimit) {
      batch_failed_ = true;
      return err::kPathFileAccessError;
    }
    f->change->write(static_cast<std::uint64_t>(position - 1), float_bytes(value));
    return 0;
  }
  if (f->held_back) return io_error(f->held_back);
  // Past the end the file grows, and the bytes in between read as zeros.
  if ((e = folder_.write(f->fd, f->name, position - 1, float_bytes(value)))) return io_error(e);
  return 0;
}

bool FileTable::exists(std::string_view name) {
  if (!plain_file_name(name)) return false;
  const std::string key(name);
  journal_.settle(key);
  int stays = 0;
  if (journal_.through(key, stays)) return true;  // a journal that stays makes it
  // Whatever stands under the name but a folder: a link or a FIFO there is
  // refused when it is opened, rather than taken for a missing file.
  struct stat st{};
  return folder_.stat(key, st) == 0 && !S_ISDIR(st.st_mode);
}

// ---- batches ----------------------------------------------------------------

void FileTable::begin_batch() { batch_ = true; }

int FileTable::commit_batch() {
  if (!batch_) return 0;
  // An opening that failed was reported when it failed; the batch is then
  // dropped without a second report, leaving the old files as they were.
  const bool failed = batch_failed_;
  const Changes changes = std::move(changes_);
  drop_batch();
  if (failed || changes.empty()) return 0;
  const int e = journal_.commit(changes);
  return e ? io_error(e) : 0;
}

void FileTable::drop_batch() {
  std::erase_if(open_, [](const auto& entry) { return entry.second->change != nullptr; });
  changes_.clear();
  batch_ = false;
  batch_failed_ = false;
}

void FileTable::close_all() {
  drop_batch();
  open_.clear();
}

}  // namespace tq
