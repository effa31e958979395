// Small builders for the save and high-score file fixtures of the frame tests.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace tq::test {

// A float as its 4 bytes, least significant first.
inline std::string le_bytes(float f) {
  auto bits = std::bit_cast<std::uint32_t>(f);
  std::string s;
  for (int i = 0; i < 4; ++i) s += static_cast<char>((bits >> (8 * i)) & 0xFF);
  return s;
}

// `length` bytes of `fill` with floats placed at 1-based byte positions.
inline std::string floats_at(std::size_t length, const std::vector<std::pair<int, float>>& values, char fill = 0) {
  std::string bytes(length, fill);
  for (const auto& [position, value] : values) {
    std::size_t at = static_cast<std::size_t>(position - 1);
    if (bytes.size() < at + 4) bytes.resize(at + 4, 0);
    bytes.replace(at, 4, le_bytes(value));
  }
  return bytes;
}

// The lines joined, each ended by CR LF.
inline std::string crlf_lines(const std::vector<std::string>& lines) {
  std::string s;
  for (const auto& l : lines) s += l + "\r\n";
  return s;
}

inline std::vector<std::string> folder_listing(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace tq::test
