// The real backend: the wall clock, the window's keys and error box, and the
// sound device.
#pragma once

#include <chrono>
#include <filesystem>

#include "platform/backend.h"
#include "platform/host/sound.h"

namespace tq {

class HostWindow;

class HostBackend : public Backend {
 public:
  // Takes the clock's base: the local time of day, now.
  HostBackend(std::filesystem::path folder, HostSound& sound);

  // The window that draws the page and shows the error box.
  void attach_window(HostWindow* window) { window_ = window; }

  Console& console() override { return console_; }
  std::filesystem::path folder() override { return folder_; }
  std::int64_t now_ms() override;
  std::int64_t clock_ms() override { return (clock_base_ms_ + now_ms()) % kDayMs; }
  void wait(std::int64_t until_ms) override;
  void sleep(std::int64_t ms) override;
  bool error_box(const ErrorReport& report) override;
  std::int64_t queue_sound(std::vector<std::int16_t> stereo) override;

  static constexpr std::int64_t kDayMs = 86400000;

 private:
  struct Waiting;

  std::filesystem::path folder_;
  HostSound& sound_;
  HostWindow* window_ = nullptr;
  Console console_;
  std::chrono::steady_clock::time_point start_;
  std::int64_t clock_base_ms_ = 0;
};

// Milliseconds since local midnight, read from the host's wall clock.
std::int64_t local_time_of_day_ms();

}  // namespace tq
