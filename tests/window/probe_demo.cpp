/*
 * Runs a small scripted demo on any Platform. demo_start draws a fixed first page and asks for a
 * line; demo then loops over keys, hands each pause to the backend's timed_pause and prints every
 * other key as its byte codes.
 */
#include "probe_demo.h"

#include "platform/file_table.h"

namespace tq::window_test {

std::string key_name(const std::string& key) {
  std::string out;
  // A two-byte key "\0H" gives "0,72".
  for (unsigned char c : key) out += (out.empty() ? "" : ",") + std::to_string(c);
  return out;
}

void demo_start(tq::Platform& io) {
  io.clear_screen();
  io.set_colors(14, 1);
  io.print({"Window probe"});
  for (int i = 0; i < 16; ++i) {
    io.move_cursor(2, 1 + 2 * i);
    io.set_colors(i, (i + 1) % 8);
    io.print({"#"});
  }
  io.move_cursor(3, 1);
  io.set_colors(15, 0);
  std::string name = io.input_text("name");
  io.print({"typed: ", name});
}

void demo(tq::Platform& io, TimedPause timed_pause) {
  demo_start(io);
  for (;;) {
    std::string key = io.read_key();
    // An empty key is skipped without printing.
    if (key.empty()) continue;
    if (key == "q") io.stop_program();
    if (key == "p" || key == "d") {
      io.clear_screen();
      io.print({"pause"});
      // "d" runs two pauses in a row, and each pause prints its own report line.
      for (int i = 0; i < (key == "d" ? 2 : 1); ++i) io.print({timed_pause(io)});
      continue;
    }
    io.print({"key ", key_name(key)});
    if (key == "e") {
      io.open_file("missing.dat", tq::FileMode::Read, 1);
      // Printed once open_file returns.
      io.print({"after box"});
    }
  }
}

}  // namespace tq::window_test
