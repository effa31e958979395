// Fuzz target: any bytes as a text file, read field by field to its end.
#pragma once

#include "fuzz_support.h"
#include "platform/file_table.h"

namespace tq::fuzz {

// Reads `bytes` as a read-mode file until error 62, comparing every field
// with the field model. Each field takes at least one byte, so more fields
// than bytes means the reader is stuck.
inline void read_field_check(const std::string& bytes) {
  const std::filesystem::path& folder = scratch_folder();
  test::write_bytes(folder / "fields.dat", bytes);
  FileTable files(folder);
  FUZZ_CHECK(files.open("fields.dat", FileMode::Read, 1) == 0, "open in read mode failed");

  FieldModel model(bytes);
  std::string field = "not cleared";
  for (std::size_t n = 1;; ++n) {
    FUZZ_CHECK(n <= bytes.size() + 1, "read_field gave more fields than the file has bytes");
    int e = files.read_field(1, field);
    std::optional<std::string> expected = model.next();
    if (!expected) {
      FUZZ_CHECK(e == err::kInputPastEnd, "field " + std::to_string(n) + ": expected error 62, got error " +
                                         std::to_string(e) + " and " + shown(field));
      FUZZ_CHECK(field.empty(), "the field at the end is not empty: " + shown(field));
      break;
    }
    FUZZ_CHECK(e == 0, "field " + std::to_string(n) + ": error " + std::to_string(e) + " before the end, expected " +
                      shown(*expected));
    FUZZ_CHECK(field == *expected,
          "field " + std::to_string(n) + ": got " + shown(field) + ", expected " + shown(*expected));
  }
  // The end stays the end.
  FUZZ_CHECK(files.read_field(1, field) == err::kInputPastEnd && field.empty(), "a read after the end did not give 62");
  FUZZ_CHECK(files.close(1) == 0, "close failed");
}

inline int fuzz_read_field_one(const std::uint8_t* data, std::size_t size) {
  read_field_check(std::string(reinterpret_cast<const char*>(data), size));
  return 0;
}

}  // namespace tq::fuzz
