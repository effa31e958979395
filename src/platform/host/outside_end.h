// Ends that come from outside the program: a signal to end (SIGTERM,
// SIGINT, SIGHUP), and the display going away under the window.
#pragma once

#include <atomic>
#include <functional>
#include <thread>
#include <utility>

struct _XDisplay;  // the display library's connection

namespace tq {

// SIGTERM, SIGINT and SIGHUP make the same end request as the window's close
// button; a second one while that end is under way ends the process at once. Made before any other thread starts (the sound device's, the
// game's), so that the signals reach only its watcher.
class EndSignals {
 public:
  explicit EndSignals(std::function<void()> request_end);
  ~EndSignals();
  EndSignals(const EndSignals&) = delete;
  EndSignals& operator=(const EndSignals&) = delete;

  // The signal that asked for the end, or 0.
  int signal() const { return signal_.load(); }

 private:
  void watch();

  std::function<void()> request_end_;
  std::atomic<int> signal_{0};
  int signal_fd_ = -1;
  int stop_fd_ = -1;
  std::thread watcher_;
};

// While the returned watch lives, when the display goes away (its server
// ends, the connection drops), the program ends within a second instead of
// in the display library's own exit: one line on stderr, the end request,
// up to half a second for the game's thread to reach its end (`game_done`,
// once its files are closed), then exit code 1. When the watch goes, the
// display library's handler before it is back, and neither `request_end`
// nor `game_done` is used again.
class DisplayLostWatch {
 public:
  DisplayLostWatch(DisplayLostWatch&& other) noexcept
      : previous_(other.previous_), armed_(std::exchange(other.armed_, false)) {}
  DisplayLostWatch& operator=(DisplayLostWatch&&) = delete;
  ~DisplayLostWatch();

 private:
  friend DisplayLostWatch end_when_display_lost(std::function<void()>, const std::atomic<bool>*);
  using Handler = int (*)(::_XDisplay*);
  explicit DisplayLostWatch(Handler previous) : previous_(previous) {}
  Handler previous_;
  bool armed_ = true;
};
[[nodiscard]] DisplayLostWatch end_when_display_lost(std::function<void()> request_end,
                                                     const std::atomic<bool>* game_done);

}  // namespace tq
