// The platform operations as the game calls them. Every failure is shown
// in the error box; after Yes the game goes on, after No the program ends.
// When the program is asked to end, the next operation throws ProgramEnd,
// which unwinds the game's thread to its dispatch loop.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <source_location>
#include <string>
#include <string_view>

#include "platform/backend.h"
#include "platform/file_table.h"
#include "platform/random.h"

namespace tq {

struct ProgramEnd {};

// number_text(x) followed by one blank: every number a screen shows.
std::string printed(float x);

class Platform {
 public:
  using Loc = std::source_location;

  explicit Platform(Backend& backend);
  ~Platform();
  Platform(const Platform&) = delete;
  Platform& operator=(const Platform&) = delete;

  // Text page.
  void clear_screen(Loc loc = Loc::current());
  void set_colors(int fg, Loc loc = Loc::current());
  void set_colors(int fg, int bg, Loc loc = Loc::current());
  void move_cursor(int row, int col, Loc loc = Loc::current());
  void print(std::initializer_list<std::string_view> items, Loc loc = Loc::current());

  // Keys and pauses.
  std::string read_key(Loc loc = Loc::current());
  std::string input_text(std::string_view prompt, Loc loc = Loc::current());
  float input_number(std::string_view prompt, Loc loc = Loc::current());
  void pause(int seconds, Loc loc = Loc::current());
  void pause(Loc loc = Loc::current());  // until a key

  // Clock and random numbers.
  float clock_seconds();
  float random_roll(int n);
  Random& random() { return random_; }

  // Files, relative to the program's folder.
  void open_file(const std::string& name, FileMode mode, int number, Loc loc = Loc::current());
  void close_file(int number, Loc loc = Loc::current());
  void write_line(int number, std::string_view text, Loc loc = Loc::current());
  std::string read_field(int number, Loc loc = Loc::current());
  // Reads the float at `position` into `variable`; a failed read (after Yes
  // in the error box) leaves `variable` as it was.
  void read_float_at(int number, std::int64_t position, float& variable, Loc loc = Loc::current());
  void write_float_at(int number, std::int64_t position, float value, Loc loc = Loc::current());
  bool file_exists(const std::string& name, Loc loc = Loc::current());
  // The two files are written together (a save, the high-score table):
  // what a killed save left for them is finished before either is used.
  void file_pair(const std::string& a, const std::string& b);
  // Files written between these two reach the folder together at the
  // commit, or not at all (an end request before it leaves the old files).
  void begin_file_batch();
  void commit_file_batch(Loc loc = Loc::current());
  void close_all_files();  // the end: every open file closed, batches dropped

  // Tunes.
  void play_notes(std::string_view notes, Loc loc = Loc::current());

  [[noreturn]] void stop_program();

  Console& console() { return backend_.console(); }
  Backend& backend() { return backend_; }

 private:
  void check_end();
  // Shows the error box for `number`; returns after Yes, ends after No.
  void raise(int number, Loc loc);
  std::string input_line(std::string_view prompt, bool number, Loc loc);

  Backend& backend_;
  Random random_;
  FileTable files_;
};

}  // namespace tq
