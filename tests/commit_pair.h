// A pair of files committed together, as the commit tests see it.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "crash_support.h"
#include "frame_fixtures.h"
#include "platform/file_table.h"
#include "support.h"

namespace tq::test {

struct PairNames {
  std::string text, binary;
};

inline const PairNames kSaveNames = {"Bob qmk save a.dat", "Bob qmk save b.dat"};
inline const PairNames kTableNames = {"high score data save a.dat", "high score data save b.dat"};

// The two files of a pair; nullopt where a file does not exist.
struct Pair {
  std::optional<std::string> text, binary;
  bool operator==(const Pair&) const = default;
};

inline Pair pair_in(const std::filesystem::path& dir, const PairNames& names = kSaveNames) {
  Pair p;
  if (std::filesystem::exists(dir / names.text)) p.text = read_bytes(dir / names.text);
  if (std::filesystem::exists(dir / names.binary)) p.binary = read_bytes(dir / names.binary);
  return p;
}

inline void put_pair(const std::filesystem::path& dir, const Pair& pair, const PairNames& names = kSaveNames) {
  if (pair.text) write_bytes(dir / names.text, *pair.text);
  if (pair.binary) write_bytes(dir / names.binary, *pair.binary);
}

// What a save writes: the text file anew (`line` twice), the float `value`
// at the binary file's first position. The commit's result, or the first
// error met before it.
inline int write_pair(FileTable& t, const std::string& line = "new", float value = 9.0f,
                      const PairNames& names = kSaveNames) {
  t.pair(names.text, names.binary);
  t.begin_batch();
  for (int e : {t.open(names.text, FileMode::Write, 1), t.write_line(1, line), t.write_line(1, line), t.close(1),
                t.open(names.binary, FileMode::Positional, 2), t.write_float_at(2, 1, value), t.close(2)})
    if (e) {
      t.drop_batch();
      return e;
    }
  return t.commit_batch();
}

// The folder as the next access to the pair leaves it.
inline void start_again(const std::filesystem::path& dir, const PairNames& names = kSaveNames) {
  start_again(dir, names.text, names.binary);
}

inline bool whole_journal(const std::filesystem::path& dir, const PairNames& names = kSaveNames) {
  return whole_journal(dir, std::vector<std::string>{names.text, names.binary});
}

const Pair kOld = {"old\r\n", le_bytes(1.0f) + le_bytes(2.0f) + "tail"};
const Pair kNew = {"new\r\nnew\r\n", le_bytes(9.0f) + le_bytes(2.0f) + "tail"};

}  // namespace tq::test
