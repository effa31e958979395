#include "platform/file_table.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <random>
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

// The game's error for a host failure while opening a file.
int open_error(const std::error_condition& c, FileMode mode) {
  if (c == std::errc::no_such_file_or_directory) return mode == FileMode::Read ? err::kFileNotFound : err::kPathNotFound;
  if (c == std::errc::not_a_directory) return err::kPathNotFound;
  if (is_permission(c)) return err::kPermissionDenied;
  if (c == std::errc::filename_too_long || c == std::errc::invalid_argument || c == std::errc::illegal_byte_sequence)
    return err::kBadFileName;
  if (c == std::errc::no_such_device || c == std::errc::no_such_device_or_address) return err::kDeviceUnavailable;
  if (c == std::errc::is_a_directory) return err::kPathFileAccessError;
  return err::kFileNotFound;
}

// The game's error for a host failure while reading, writing or renaming.
int io_error(const std::error_condition& c) {
  return is_permission(c) ? err::kPermissionDenied : err::kPathFileAccessError;
}

int io_error_now() { return errno != 0 ? io_error(condition_of(errno)) : err::kPathFileAccessError; }

// Only a plain name of a file in the program's folder is accepted: no
// folder part, no way up or out of the folder.
bool plain_file_name(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  if (name.find_first_of(std::string_view("/\\\0", 3)) != std::string_view::npos) return false;
  return !std::filesystem::path(std::string(name)).is_absolute();
}

std::FILE* open_host(const std::filesystem::path& p, const char* how) {
  errno = 0;
  return std::fopen(p.string().c_str(), how);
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
  std::filesystem::path temp;
  int error = 0;  // the first write failure, which forbids the commit
};

FileTable::FileTable(std::filesystem::path folder) : folder_(std::move(folder)) {}

FileTable::~FileTable() { close_all(); }

int FileTable::open(std::string_view name, FileMode mode, int number) {
  if (number < 1 || number > kHighestFileNumber) return err::kBadFileNameOrNumber;
  if (mode != FileMode::Read && mode != FileMode::Write && mode != FileMode::Positional) return err::kBadFileMode;
  if (open_.count(number)) return err::kFileAlreadyOpen;
  if (!plain_file_name(name)) return err::kBadFileName;

  const std::filesystem::path real = folder_ / std::string(name);
  std::error_code ec;
  if (std::filesystem::is_directory(real, ec)) return err::kPathFileAccessError;

  auto entry = std::make_unique<Open>();
  entry->mode = mode;

  if (mode == FileMode::Read) {
    entry->file = open_host(real, "rb");
    if (!entry->file) return open_error(condition_of(errno), mode);
  } else if (!batch_) {
    if (mode == FileMode::Write) {
      entry->file = open_host(real, "wb");
    } else {
      entry->file = open_host(real, "r+b");
      if (!entry->file && condition_of(errno) == std::errc::no_such_file_or_directory) entry->file = open_host(real, "w+b");
    }
    if (!entry->file) return open_error(condition_of(errno), mode);
  } else {
    const std::string key(name);
    auto found = staged_.find(key);
    if (found != staged_.end()) {
      // Opened again in the same batch: go on from what was staged so far.
      for (const auto& [n, other] : open_)
        if (other->staged_name == key) return err::kFileAlreadyOpen;
      entry->file = open_host(found->second->temp, mode == FileMode::Write ? "wb" : "r+b");
      if (!entry->file) return open_error(condition_of(errno), mode);
    } else {
      auto staged = std::make_unique<Staged>();
      if (int e = create_staged(real, mode, *staged, entry->file)) return e;
      staged_.emplace(key, std::move(staged));
    }
    entry->staged_name = key;
  }
  open_.emplace(number, std::move(entry));
  return 0;
}

// A fresh temporary file beside `real`, holding a copy of it for a
// positional file. On success `file` is open for reading and writing.
int FileTable::create_staged(const std::filesystem::path& real, FileMode mode, Staged& staged, std::FILE*& file) {
  // A file that exists must be open to writing, as it would be in place:
  // the rename of the commit must not replace a write-protected file.
  if (std::FILE* probe = open_host(real, "r+b")) {
    std::fclose(probe);
  } else if (condition_of(errno) != std::errc::no_such_file_or_directory) {
    return open_error(condition_of(errno), mode);
  }

  static std::mt19937 names{std::random_device{}()};
  for (int attempt = 0; attempt < 100 && !file; ++attempt) {
    staged.temp = folder_ / (".tq-staged-" + std::to_string(names() % 100000000u) + ".tmp");
    file = open_host(staged.temp, "wb+x");
    if (!file && condition_of(errno) != std::errc::file_exists) return open_error(condition_of(errno), mode);
  }
  if (!file) return err::kFileNotFound;

  if (mode == FileMode::Positional) {
    std::FILE* old = open_host(real, "rb");
    if (!old && condition_of(errno) != std::errc::no_such_file_or_directory) {
      int e = open_error(condition_of(errno), mode);
      discard(file, staged.temp);
      return e;
    }
    if (old) {
      std::array<char, 8192> buffer;
      int e = 0;
      while (std::size_t n = std::fread(buffer.data(), 1, buffer.size(), old)) {
        if (std::fwrite(buffer.data(), 1, n, file) != n) {
          e = io_error_now();
          break;
        }
      }
      if (!e && std::ferror(old)) e = err::kPathFileAccessError;
      std::fclose(old);
      if (e) {
        discard(file, staged.temp);
        return e;
      }
    }
  }
  return 0;
}

void FileTable::discard(std::FILE*& file, const std::filesystem::path& temp) {
  if (file) std::fclose(file);
  file = nullptr;
  std::error_code ec;
  std::filesystem::remove(temp, ec);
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

bool FileTable::exists(std::string_view name) const {
  if (!plain_file_name(name)) return false;
  std::error_code ec;
  return std::filesystem::is_regular_file(folder_ / std::string(name), ec);
}

// ---- batches ----------------------------------------------------------------

void FileTable::begin_batch() { batch_ = true; }

int FileTable::commit_batch() {
  if (!batch_) return 0;
  int error = 0;
  // Files of the batch still open are closed first, so all is on disk.
  for (auto it = open_.begin(); it != open_.end();) {
    if (it->second->staged_name.empty()) {
      ++it;
      continue;
    }
    int number = it->first;
    ++it;
    if (int e = close(number); e && !error) error = e;
  }
  // A write that failed was reported when it failed; the batch is then
  // dropped without a second report, leaving the old files as they were.
  bool failed = error != 0;
  for (const auto& [name, staged] : staged_)
    if (staged->error) failed = true;
  if (failed) {
    drop_batch();
    return error;
  }
  for (auto it = staged_.begin(); it != staged_.end(); it = staged_.erase(it)) {
    std::error_code ec;
    std::filesystem::rename(it->second->temp, folder_ / it->first, ec);
    if (ec) {
      if (!error) error = io_error(ec.default_error_condition());
      std::filesystem::remove(it->second->temp, ec);
    }
  }
  batch_ = false;
  return error;
}

void FileTable::drop_batch() {
  for (auto it = open_.begin(); it != open_.end();) {
    if (it->second->staged_name.empty()) ++it;
    else it = open_.erase(it);
  }
  for (const auto& [name, staged] : staged_) {
    std::error_code ec;
    std::filesystem::remove(staged->temp, ec);
  }
  staged_.clear();
  batch_ = false;
}

void FileTable::close_all() {
  drop_batch();
  open_.clear();
}

}  // namespace tq
