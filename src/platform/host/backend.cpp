#include "platform/host/backend.h"

#include <time.h>

#include <cstdio>
#include <utility>

#include "platform/host/window.h"

namespace tq {

std::int64_t local_time_of_day_ms() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  tm local{};
  localtime_r(&now.tv_sec, &local);
  const std::int64_t seconds = local.tm_hour * 3600LL + local.tm_min * 60LL + local.tm_sec;
  return (seconds * 1000 + now.tv_nsec / 1000000) % HostBackend::kDayMs;
}

HostBackend::HostBackend(std::filesystem::path folder, HostSound& sound)
    : folder_(std::move(folder)), sound_(sound), start_(std::chrono::steady_clock::now()),
      clock_base_ms_(local_time_of_day_ms()) {}

std::int64_t HostBackend::now_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now() - start_).count();
}

// The window draws the page as the game starts waiting, and rests while it
// waits.
struct HostBackend::Waiting {
  explicit Waiting(HostWindow* w) : window(w) {
    if (window) window->game_waits();
  }
  ~Waiting() {
    if (window) window->game_goes_on();
  }
  HostWindow* window;
};

void HostBackend::wait(std::int64_t until_ms) {
  if (console_.end_requested()) return;
  // An endless wait still wakes now and then; every caller looks again.
  std::int64_t timeout = 3600 * 1000;
  if (until_ms >= 0) {
    timeout = until_ms - now_ms();
    if (timeout <= 0) return;
  }
  Waiting waiting(window_);
  console_.wait_for_event(std::chrono::milliseconds(timeout));
}

void HostBackend::sleep(std::int64_t ms) {
  if (ms <= 0) return;
  Waiting waiting(window_);
  const std::int64_t until = now_ms() + ms;
  // Keys wake the wait but do not end it; only the end request does.
  for (std::int64_t left = ms; left > 0 && !console_.end_requested(); left = until - now_ms())
    console_.wait_for_event(std::chrono::milliseconds(left));
}

bool HostBackend::error_box(const ErrorReport& report) {
  if (!window_) {
    std::fprintf(stderr, "Unhandled Error #%d: %s (line %u)\n", report.number, report.message.c_str(), report.line);
    return false;
  }
  Waiting waiting(window_);
  return window_->ask(report);
}

std::int64_t HostBackend::queue_sound(std::vector<std::int16_t> stereo) { return sound_.queue(std::move(stereo)); }

}  // namespace tq
