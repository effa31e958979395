// Lays out Bob's two save files for tests/window/saves_readers.sh, through
// the game's own file table:
//   saves_helper pair FOLDER old|new   a whole pair, saved
//   saves_helper half FOLDER           the old pair, then a save of the new
//                                      one killed between its two files:
//                                      the new text file, the old binary
//                                      file and the save's whole journal
// Old: spell 1 "OLDSPELL" costing 11, 7 blessings; new: "NEWSPELL", 77, 42.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/file_table.h"
#include "platform/folder.h"

namespace {

const std::string kText = "Bob qmk save a.dat";
const std::string kBinary = "Bob qmk save b.dat";

int save(const char* folder, bool fresh) {
  tq::FileTable t(folder);
  t.pair(kText, kBinary);
  t.begin_batch();
  t.open(kText, tq::FileMode::Write, 1);
  for (int line = 1; line <= 59; ++line)
    t.write_line(1, line == 2 ? (fresh ? "NEWSPELL" : "OLDSPELL") : line == 3 ? "att" : line == 4 ? "attacking" : "");
  t.close(1);
  t.open(kBinary, tq::FileMode::Positional, 2);
  const struct {
    int position;
    float value;
  } kValues[] = {{4, 0},    {8, 500},  {12, 500}, {16, 150}, {20, 150},
                 {24, 0},   {32, 30},  {36, fresh ? 77.0f : 11.0f},
                 {152, fresh ? 42.0f : 7.0f}, {156, 80}, {256, 900}, {284, 0}};
  for (const auto& v : kValues) t.write_float_at(2, v.position, v.value);
  t.close(2);
  return t.commit_batch();
}

// The first write into the binary file ends the process at once.
int killed_at_binary(const tq::FileStep& s) {
  if (s.kind == tq::Step::Write && s.name == kBinary) ::_exit(0);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 4 && std::strcmp(argv[1], "pair") == 0) return save(argv[2], std::strcmp(argv[3], "new") == 0) ? 1 : 0;
  if (argc >= 3 && std::strcmp(argv[1], "half") == 0) {
    if (save(argv[2], false)) return 1;
    const pid_t child = ::fork();
    if (child == 0) {
      tq::set_file_step_hook(killed_at_binary);
      save(argv[2], true);
      ::_exit(3);  // the binary file was never written
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : 1;
  }
  std::fprintf(stderr, "usage: saves_helper pair FOLDER old|new | half FOLDER\n");
  return 2;
}
