// Wakes the window's thread from another thread: an Expose event sent to the
// window over an X connection of our own (FreeGLUT's own connection must only
// be used by its thread). The window then redraws and looks at its flags.
#pragma once

namespace tq {

class WakeLine {
 public:
  WakeLine() = default;
  ~WakeLine() { close(); }
  WakeLine(const WakeLine&) = delete;
  WakeLine& operator=(const WakeLine&) = delete;

  // Called on the window's thread with its GL context current: connects to
  // the display and remembers the current window. False when that fails.
  bool open();
  // Sends the wake-up. The caller keeps send() and close() apart.
  void send();
  void close();
  // True once the window was destroyed from outside (not by its close
  // button, e.g. by a tool): the window then ends as after its close button.
  // Looks at the events of this connection without waiting.
  bool window_lost();

 private:
  void* display_ = nullptr;  // Display*
  unsigned long window_ = 0;
};

}  // namespace tq
