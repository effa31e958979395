// The web backend: the page's canvas, keys and clicks, the clock, the
// error box drawn on the page, and the browser's audio.
//
// There is one thread. The game runs until it waits (a pause, a key loop,
// line input, a tune, the error box); a wait draws what changed on the page
// and suspends the game (Asyncify) until a key goes down, the end is
// requested or its time is up. The page's handlers (keys, clicks, the tab
// going away) run while the game is suspended, and call in here.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/backend.h"
#include "platform/host/error_box.h"
#include "platform/host/render.h"

namespace tq {

class WebBackend : public Backend {
 public:
  WebBackend();

  Console& console() override { return console_; }
  std::filesystem::path folder() override { return "/game"; }
  std::int64_t now_ms() override;
  std::int64_t clock_ms() override { return (clock_base_ms_ + now_ms()) % kDayMs; }
  void wait(std::int64_t until_ms) override;
  void sleep(std::int64_t ms) override;
  bool error_box(const ErrorReport& report) override;
  std::int64_t queue_sound(std::vector<std::int16_t> stereo) override;

  // ---- from the page ----
  // A key went down: `k` is what it gives, or none (Shift, Ctrl, Caps Lock,
  // Alt with a key that gives nothing, ...). `ch` is the character it typed
  // (0: none), which the error box answers to.
  void key_down(std::optional<Key> k, unsigned char ch);
  // A click at (x, y), in pixels of the page's picture shown `scale` times.
  void click(int x, int y, int scale);
  // The tab goes away: the same end as stop_program.
  void request_end();
  // Draws what changed since the last frame.
  void draw();
  // The blinking characters' timer: they show or hide now.
  void blink_tick();

  static constexpr std::int64_t kDayMs = 86400000;

 private:
  // Suspends the game until an event or `ms` (negative: no limit).
  void suspend(std::int64_t ms);

  Console console_;
  double start_ = 0;
  std::int64_t clock_base_ms_ = 0;
  std::uint64_t key_events_ = 0;  // keys that went down (the box's not counted)
  std::uint64_t seen_events_ = 0;

  std::optional<ErrorBoxText> box_;
  std::optional<bool> box_answer_;

  std::vector<std::uint8_t> image_;  // the page's picture, RGBA
  CellGrid drawn_cells_{};
  RenderOptions drawn_options_;
  bool drawn_once_ = false;
  bool blink_on_ = true;
  bool page_blinks_ = false;  // the blink timer runs
};

}  // namespace tq
