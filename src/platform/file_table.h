// The game's files, known by small numbers, in three modes. Pure file
// logic over the host's file system; every failure is returned as the
// game's error number (0 when all went well) for the caller to report.
// Only regular files of the folder are opened: a symbolic link, a FIFO, a
// device, a socket or a folder under a file's name is refused with 75.
#pragma once

#include <cstdint>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "platform/folder.h"
#include "platform/journal.h"

namespace tq {

// The modes of open_file, with their numbers.
enum class FileMode { Read = 3, Write = 4, Positional = 2 };

namespace err {
inline constexpr int kIllegalFunctionCall = 5;
inline constexpr int kBadFileNameOrNumber = 52;
inline constexpr int kFileNotFound = 53;
inline constexpr int kBadFileMode = 54;
inline constexpr int kFileAlreadyOpen = 55;
inline constexpr int kInputPastEnd = 62;
inline constexpr int kBadRecordNumber = 63;
inline constexpr int kBadFileName = 64;
inline constexpr int kDeviceUnavailable = 68;
inline constexpr int kPermissionDenied = 70;
inline constexpr int kPathFileAccessError = 75;
inline constexpr int kPathNotFound = 76;
}  // namespace err

// The message of an error number ("Illegal function call", ...).
std::string_view error_message(int number);

class FileTable {
 public:
  // Finishes what a killed program left in the folder (see journal.h).
  explicit FileTable(std::filesystem::path folder);
  ~FileTable();
  FileTable(const FileTable&) = delete;
  FileTable& operator=(const FileTable&) = delete;

  // A name that holds a path separator or a NUL, is absolute, empty, "."
  // or "..", or otherwise no plain file name of the folder is refused with 64.
  // File numbers run from 1 to 255 (others: 52).
  int open(std::string_view name, FileMode mode, int number);
  int close(int number);  // 0 also when the number is not open
  int write_line(int number, std::string_view text);
  int read_field(int number, std::string& out);  // out is "" on error
  int read_float_at(int number, std::int64_t position, float& out);
  int write_float_at(int number, std::int64_t position, float value);
  bool exists(std::string_view name);  // anything but a folder; false for refused names

  // The two files are written together: a journal standing for them is
  // finished before either is opened or looked at.
  void pair(const std::string& a, const std::string& b);

  // While a batch is open, what files opened in write or positional mode
  // receive is kept in memory (a positional file reads as the real file
  // with the batch's writes laid over it). commit_batch closes those still
  // open and writes them all through a journal: after a kill or a power
  // loss at any instant the next access finds all the old files or all the
  // new ones. When an opening of the batch failed (reported then) it drops
  // them and returns 0; a failure of the commit is returned. drop_batch
  // leaves the old files as they were.
  void begin_batch();
  int commit_batch();
  void drop_batch();

  // Closes every open file (the end of the program); an open batch is dropped.
  void close_all();

  const std::filesystem::path& folder() const { return folder_.path(); }

  // What cuts a wait for another program short (the program's end request),
  // and how long a wait may be (5 seconds).
  void set_stop_check(std::function<bool()> stop) { folder_.set_stop(std::move(stop)); }
  void set_lock_wait(std::chrono::milliseconds wait) { folder_.set_lock_wait(wait); }

 private:
  struct Open;
  Open* find(int number, FileMode mode, int& error);

  Folder folder_;
  Journal journal_{folder_};
  std::map<int, std::unique_ptr<Open>> open_;
  bool batch_ = false;
  bool batch_failed_ = false;  // a file of the batch could not be opened
  Changes changes_;            // what the batch writes
};

}  // namespace tq
