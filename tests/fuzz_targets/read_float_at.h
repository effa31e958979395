// Fuzz target: any bytes as a positional file, read (and written) at
// positions taken from the input, compared with the bytes themselves.
#pragma once

#include "fuzz_support.h"
#include "platform/file_table.h"

namespace tq::fuzz {

// Writes farther out than this are not made: they would only fill the disk.
inline constexpr std::int64_t kFarthestWrite = 1 << 16;
// Reads farther out than this may fail where the host cannot seek.
inline constexpr std::int64_t kFarthestSeek = std::int64_t{1} << 40;

// Input: a count byte, then that many operations, then the file's bytes.
// An operation is a selector byte (bit 0: an 8-byte position, else a signed
// 2-byte one; bit 7: a write of the 4 bytes that follow) and its position.
inline int fuzz_read_float_at_one(const std::uint8_t* data, std::size_t size) {
  Input in(data, size);
  struct Op {
    bool write;
    std::int64_t position;
    std::uint32_t value;
  };
  std::vector<Op> ops(in.byte() % 16 + 1);
  for (Op& op : ops) {
    std::uint8_t selector = in.byte();
    op.write = (selector & 0x80) != 0;
    op.position = (selector & 1) ? static_cast<std::int64_t>(in.u64()) : static_cast<std::int16_t>(in.u16());
    op.value = op.write ? in.u32() : 0;
  }
  std::string model = in.rest();

  const std::filesystem::path& folder = scratch_folder();
  test::write_bytes(folder / "floats.dat", model);
  FileTable files(folder);
  FUZZ_CHECK(files.open("floats.dat", FileMode::Positional, 2) == 0, "open in positional mode failed");

  for (const Op& op : ops) {
    const std::string where = " at position " + std::to_string(op.position);
    if (op.write && op.position > kFarthestWrite) continue;
    if (op.write) {
      int e = files.write_float_at(2, op.position, std::bit_cast<float>(op.value));
      if (op.position < 1) {
        FUZZ_CHECK(e == err::kBadRecordNumber, "write_float_at" + where + ": expected error 63, got " + std::to_string(e));
        continue;
      }
      FUZZ_CHECK(e == 0, "write_float_at" + where + ": error " + std::to_string(e));
      auto end = static_cast<std::size_t>(op.position - 1 + 4);
      if (model.size() < end) model.resize(end, '\0');
      for (std::size_t i = 0; i < 4; ++i)
        model[static_cast<std::size_t>(op.position - 1) + i] = static_cast<char>(op.value >> (8 * i));
      continue;
    }
    float got = 1.0f;
    int e = files.read_float_at(2, op.position, got);
    if (op.position < 1) {
      FUZZ_CHECK(e == err::kBadRecordNumber, "read_float_at" + where + ": expected error 63, got " + std::to_string(e));
      continue;
    }
    // Past the largest file the host's file system can hold the seek itself
    // fails (error 63 or 75 where zeros would do); the game reads nowhere near.
    if ((e == err::kBadRecordNumber || e == err::kPathFileAccessError) && op.position > kFarthestSeek) continue;
    FUZZ_CHECK(e == 0, "read_float_at" + where + ": error " + std::to_string(e));
    FUZZ_CHECK(bits_of(got) == bits_at(model, op.position),
          "read_float_at" + where + ": got " + hex(bits_of(got)) + ", expected " + hex(bits_at(model, op.position)));
  }
  FUZZ_CHECK(files.close(2) == 0, "close failed");
  FUZZ_CHECK(test::read_bytes(folder / "floats.dat") == model, "the file on disk differs from the bytes written");
  return 0;
}

}  // namespace tq::fuzz
