// Test support: a game session on the headless backend in a fresh folder.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

#include "frame/screens.h"
#include "platform/headless_backend.h"
#include "platform/platform.h"

namespace tq::test {

// A fresh folder, removed with what it holds. In memory, where the machine
// has a memory file system, for the tests that fill thousands of them (a
// file there is made durable at once).
inline constexpr bool kInMemory = true;

class TempFolder {
 public:
  explicit TempFolder(bool in_memory = false) {
    std::random_device rd;
    const std::filesystem::path root = in_memory && std::filesystem::is_directory("/dev/shm")
                                           ? std::filesystem::path("/dev/shm")
                                           : std::filesystem::temp_directory_path();
    path_ = root / ("tq-test-" + std::to_string(rd()) + std::to_string(rd()));
    std::filesystem::create_directories(path_);
  }
  ~TempFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

inline std::string read_bytes(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void write_bytes(const std::filesystem::path& p, const std::string& bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// A whole game on the headless backend: script keys, run from a screen
// until the script runs out, then look at the page, records and files.
struct Session {
  TempFolder folder;
  HeadlessBackend backend{folder.path()};
  Platform io{backend};
  Game game{State{}, io};

  State& s() { return game.s; }
  // Runs the dispatch loop from `first` until the program ends (for
  // example when the game waits for a key and nothing more is typed).
  void run(Screen first) { run_game(game, first); }
  // Runs a single screen and returns the screen it hands over to.
  Screen step(Screen screen) { return run_screen(screen, game); }
  std::string row(int r) { return backend.row_trim(r); }
  std::string screen() { return backend.screen(); }
};

}  // namespace tq::test
