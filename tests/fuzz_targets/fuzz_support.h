// Shared pieces of the fuzz targets: a reader over the fuzzer's bytes, a
// failed-check exception, a scratch folder, and a plain model of how a text
// file splits into fields, to compare the file table against.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "../support.h"

namespace tq::fuzz {

// Thrown when a target finds a broken rule; the fuzzer turns it into a
// crash with the message, the corpus test into a failure.
struct CheckFailed : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The message is only built when the check fails.
#define FUZZ_CHECK(ok, what)                                     \
  do {                                                           \
    if (!(ok)) throw ::tq::fuzz::CheckFailed(std::string(what)); \
  } while (false)

// The bytes of a text shown with escapes, for the messages.
inline std::string shown(std::string_view s, std::size_t limit = 80) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = "\"";
  for (std::size_t i = 0; i < s.size() && i < limit; ++i) {
    auto c = static_cast<unsigned char>(s[i]);
    if (c >= 32 && c < 127 && c != '\\' && c != '"') {
      out += static_cast<char>(c);
    } else {
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  if (s.size() > limit) out += "...(" + std::to_string(s.size()) + " bytes)";
  return out + "\"";
}

// The fuzzer's bytes taken piece by piece; past the end every read gives zeros.
class Input {
 public:
  Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  std::uint8_t byte() { return pos_ < size_ ? data_[pos_++] : 0; }
  std::uint16_t u16() {
    auto lo = byte();
    return static_cast<std::uint16_t>(lo | (byte() << 8));
  }
  std::uint32_t u32() {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(byte()) << (8 * i);
    return v;
  }
  std::uint64_t u64() {
    std::uint64_t v = u32();
    return v | (static_cast<std::uint64_t>(u32()) << 32);
  }
  float f32() { return std::bit_cast<float>(u32()); }
  // Up to n bytes, fewer when the input ends first.
  std::string take(std::size_t n) {
    n = std::min(n, size_ - pos_);
    std::string s(reinterpret_cast<const char*>(data_ + pos_), n);
    pos_ += n;
    return s;
  }
  std::string rest() { return take(size_ - pos_); }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
};

inline std::uint32_t bits_of(float x) { return std::bit_cast<std::uint32_t>(x); }

// The 4 bytes of a positional file at 1-based position p (p >= 1), zero
// bytes past its end, as the bit pattern of a float.
inline std::uint32_t bits_at(std::string_view file, std::int64_t p) {
  std::uint32_t v = 0;
  for (int i = 0; i < 4; ++i) {
    auto at = static_cast<std::uint64_t>(p - 1) + static_cast<std::uint64_t>(i);
    if (at < file.size()) v |= static_cast<std::uint32_t>(static_cast<unsigned char>(file[at])) << (8 * i);
  }
  return v;
}

inline std::string hex(std::uint32_t v) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string s = "0x";
  for (int i = 7; i >= 0; --i) s += kHex[(v >> (4 * i)) & 15];
  return s;
}

// One folder for the whole process, emptied before each input.
inline const std::filesystem::path& scratch_folder() {
  static test::TempFolder folder;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder.path(), ec))
    std::filesystem::remove_all(entry.path(), ec);
  return folder.path();
}

// How a text file splits into fields, written as plainly as possible:
// blanks and tabs before a field are skipped; a quoted field runs to the
// next quote and the rest up to the field's end is dropped; a plain field
// runs to a comma or line end and loses its trailing blanks and tabs; a
// comma or a whole line end (CR LF, LF CR, CR, LF) is taken after it;
// byte 26 is the end of the file. Gives nothing at the end.
class FieldModel {
 public:
  explicit FieldModel(std::string_view file) : file_(file.substr(0, file.find('\x1a'))) {}  // keeps a copy

  std::optional<std::string> next() {
    while (pos_ < file_.size() && (file_[pos_] == ' ' || file_[pos_] == '\t')) ++pos_;
    if (pos_ >= file_.size()) return std::nullopt;
    std::string field;
    if (file_[pos_] == '"') {
      std::size_t close = file_.find('"', pos_ + 1);
      if (close == std::string_view::npos) close = file_.size();
      field = file_.substr(pos_ + 1, close - pos_ - 1);
      pos_ = std::min(close + 1, file_.size());
      pos_ = std::min(file_.find_first_of(",\r\n", pos_), file_.size());
    } else {
      std::size_t end = std::min(file_.find_first_of(",\r\n", pos_), file_.size());
      field = file_.substr(pos_, end - pos_);
      field.erase(std::min(field.size(), field.find_last_not_of(" \t") + 1));
      pos_ = end;
    }
    if (pos_ < file_.size()) {
      char c = file_[pos_++];
      if (pos_ < file_.size() && ((c == '\r' && file_[pos_] == '\n') || (c == '\n' && file_[pos_] == '\r'))) ++pos_;
    }
    return field;
  }

 private:
  std::string file_;
  std::size_t pos_ = 0;
};

}  // namespace tq::fuzz
