#include "platform/host/app.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <thread>

#include "platform/host/backend.h"
#include "platform/host/outside_end.h"
#include "platform/host/sound.h"
#include "platform/host/window.h"

namespace tq {

namespace {

// The folder of the program file, so a copy of the program elsewhere keeps
// its files beside it.
std::filesystem::path program_folder(const char* argv0) {
  std::error_code ec;
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec || exe.empty()) exe = std::filesystem::absolute(argv0 ? argv0 : ".", ec);
  return exe.parent_path();
}

}  // namespace

int run_host(int argc, char** argv, const std::function<void(Platform&)>& game) {
  const std::filesystem::path folder = program_folder(argc > 0 ? argv[0] : nullptr);
  if (chdir(folder.c_str()) != 0) std::perror("tamberlow: cannot enter the program's folder");

  HostSound sound;
  HostBackend backend(folder, sound);  // takes the clock's base

  // An end asked for from outside: the same request as the close button.
  std::mutex window_mutex;
  HostWindow* shown = nullptr;
  auto request_end = [&] {
    backend.console().request_end();
    std::lock_guard lock(window_mutex);
    if (shown) shown->end_from_outside();
  };
  EndSignals signals(request_end);  // before the sound device starts threads
  auto ended_by_signal = [&] { return signals.signal() ? 128 + signals.signal() : 0; };

  switch (sound.open()) {
    case 0: break;
    case 111:
      std::fprintf(stderr, "tamberlow: no sound device could be opened (ALSOFT_DRIVERS=null plays without sound)\n");
      return 111;
    case 222:
      std::fprintf(stderr,
                   "tamberlow: no sound context could be made on the sound device "
                   "(ALSOFT_DRIVERS=null plays without sound)\n");
      sound.close();
      return 222;
    default:
      std::fprintf(stderr, "tamberlow: the sound device failed\n");
      sound.close();
      return 111;
  }
  if (int code = ended_by_signal()) {
    sound.close();
    return code;
  }

  std::atomic<bool> game_done{false};
  const DisplayLostWatch display_watch = end_when_display_lost(request_end, &game_done);
  HostWindow window(backend.console());
  if (int code = window.open(argc, argv)) {
    sound.close();
    return code;
  }
  backend.attach_window(&window);
  {
    std::lock_guard lock(window_mutex);
    shown = &window;
  }

  {
    Platform platform(backend);
    std::thread game_thread([&] {
      try {
        game(platform);
      } catch (const ProgramEnd&) {
      }
      game_done.store(true);  // every file of the game is closed now
      window.finish();
    });
    window.run();
    // The window is gone (closed, or the game has ended): the game stops at
    // its next platform operation, and nothing is written after this.
    backend.console().request_end();
    game_thread.join();
    platform.close_all_files();
  }
  {
    std::lock_guard lock(window_mutex);
    shown = nullptr;
  }
  backend.attach_window(nullptr);
  sound.close();
  return ended_by_signal();
}

}  // namespace tq
