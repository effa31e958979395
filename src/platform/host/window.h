// The game's window: FreeGLUT, opened at 640 x 400, titled "Untitled", of
// the class "Tamberlow" (instance "tamberlow"). It draws the page (and the
// error box in front of it) at the largest whole scale that fits the window,
// centred (see place_page), and turns the window's key events into keys of
// the console: every key that goes down sets the key-press signal; one that
// gives a key (Alt with a key: code 0 and its scan code) also goes into the
// key buffer. Everything of FreeGLUT runs on the thread that
// calls open() and run(); the game's thread reaches the window only through
// game_waits(), game_goes_on(), finish() and ask(), which wake that thread
// through its wake-up line.
//
// While the game runs, a timer draws the page at the latest 32 ms after a
// change; while the game waits and the page is drawn, the timer stops and the
// window sleeps until an event comes (a key, a wake-up, the window's
// destruction from outside).
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/backend.h"
#include "platform/console.h"
#include "platform/host/error_box.h"
#include "platform/host/render.h"
#include "platform/host/wake.h"

namespace tq {

// For the window tests' probe, which must tell a key the program never
// received from one that came late: `observer` (nullptr: none) is called on
// the window's thread for every key going down in the window, just before
// the console hears of it. It must not call into Xlib.
void observe_key_downs(void (*observer)());

class HostWindow {
 public:
  explicit HostWindow(Console& console);
  ~HostWindow();
  HostWindow(const HostWindow&) = delete;
  HostWindow& operator=(const HostWindow&) = delete;

  // Creates the window: 0, or the program's exit code after a one-line
  // message on stderr.
  int open(int& argc, char** argv);
  // The window's event loop; returns once finish() was called or the
  // window was closed (the close button requests the end).
  void run();

  // ---- from the game's thread ----
  // The game's thread starts waiting (for a key, a time, the end): the page
  // is drawn now when it has changed since the last frame.
  void game_waits();
  // The game's thread goes on after a wait.
  void game_goes_on();
  // The game has ended: run() returns.
  void finish();
  // Shows the error box and waits for the answer: true for Yes. False too
  // when the end is requested meanwhile.
  bool ask(const ErrorReport& report);

  // ---- from any thread ----
  // The end requested from outside the window (a signal, the display gone):
  // the game's thread leaves every wait, the error box's included. Takes no
  // lock that the window's thread holds while it talks to the display.
  void end_from_outside();

 private:
  friend struct WindowCallbacks;
  void display();
  void after_first_frame();
  // The drawing timer.
  void tick();
  void key(unsigned char ch);
  void special(int key);
  void key_went_down();
  // Tells the console that a key went down (and the observer, if any).
  void report_key_down(std::optional<Key> k);
  // A key of the window: its code, or none for a key without one.
  void deliver(std::optional<Key> k);
  void mouse(int button, int state, int x, int y);
  void reshape(int w, int h);
  void closed();
  void answer(bool yes);
  void wake();
  void arm_timer();

  Console& console_;
  std::atomic<std::uint64_t> drawn_version_{~0ULL};
  std::atomic<bool> finished_{false};
  std::atomic<bool> wake_pending_{false};
  bool blink_on_ = true;
  bool page_blinks_ = false;
  bool box_drawn_ = false;
  int width_ = 640, height_ = 400;
  bool leave_ = false;       // the event loop ends (window's thread only)
  unsigned texture_ = 0;
  bool first_frame_shown_ = false;
  std::atomic<bool> game_has_waited_{false};
  std::int64_t first_frame_by_ = 0;  // steady ms: the first frame is drawn by then at the latest
  // One text row's picture on its way to the texture, and the page and
  // options the texture was drawn from.
  std::vector<std::uint8_t> row_image_;
  CellGrid drawn_cells_{};
  RenderOptions drawn_options_;

  // The wake-up connection and the window it wakes.
  std::mutex wake_mutex_;
  WakeLine wake_line_;
  bool alive_ = false;  // the window exists and wake-ups may be sent
  bool can_rest_ = true;  // false without a wake-up connection: the timer never stops
  // Every key going down is reported as FreeGLUT's connection reads it; the
  // key callbacks then only add the key's code.
  bool keys_seen_going_down_ = false;

  // Whether the game's thread waits, and whether the timer runs.
  std::mutex timer_mutex_;
  bool game_waiting_ = false;
  bool timer_armed_ = false;
  std::int64_t next_tick_ = -1;  // steady ms of the next tick, -1: resting

  // The error box being shown.
  std::mutex box_mutex_;
  std::condition_variable box_cv_;
  std::optional<ErrorBoxText> box_;
  std::optional<bool> box_answer_;
  std::atomic<bool> box_shown_{false};  // box_ is set (read without the lock)
};

}  // namespace tq
