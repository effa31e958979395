// Wakes the window's thread from another thread, and watches the window.
//
// A wake-up is a count written to an eventfd that the window's event loop
// waits on beside the display connection: it goes straight from the game's
// thread to the window's thread, without a trip through the X server.
//
// A second connection to the display (FreeGLUT's own must only be used by
// its thread) listens for the window's destruction by someone else, e.g. a
// tool: its events also wake the event loop, so nothing needs to look now
// and then.
#pragma once

namespace tq {

class WakeLine {
 public:
  WakeLine() = default;
  ~WakeLine() { close(); }
  WakeLine(const WakeLine&) = delete;
  WakeLine& operator=(const WakeLine&) = delete;

  // Called on the window's thread with its GL context current: makes the
  // eventfd and remembers the current window. False when the eventfd cannot
  // be made.
  bool open();
  // Connects to the display to watch that window (window's thread). Without
  // this connection the window is only found gone by the errors of drawing
  // into it.
  void watch();
  // Sends the wake-up (any thread). The caller keeps send() and close() apart.
  void send();
  void close();
  // The descriptors the event loop waits on: the wake-ups, and the watching
  // connection (-1 when there is none).
  int wake_fd() const { return wake_fd_; }
  int watch_fd() const;
  // FreeGLUT's connection (the one current at open()): its descriptor, and
  // whether events of it wait already read (window's thread only).
  int display_fd() const;
  bool display_pending();
  // Takes the wake-ups sent so far: true when there was one.
  bool take();
  // True once the window was destroyed from outside (not by its close
  // button, e.g. by a tool): the window then ends as after its close button.
  // Reads the events of the watching connection without waiting.
  bool window_lost();

 private:
  void* display_ = nullptr;  // Display* of the watching connection
  void* glut_display_ = nullptr;  // Display* of FreeGLUT
  unsigned long window_ = 0;
  int wake_fd_ = -1;
};

}  // namespace tq
