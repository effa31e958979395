// The window's own dealings with the X server beside FreeGLUT: wakes the
// window's thread from another thread, watches the window, reports every
// key that goes down, and names the window's class.
//
// A wake-up is a count written to an eventfd that the window's event loop
// waits on beside the display connection: it goes straight from the game's
// thread to the window's thread, without a trip through the X server.
//
// A second connection to the display (FreeGLUT's own must only be used by
// its thread) listens for the window's destruction by someone else, e.g. a
// tool: its events also wake the event loop, so nothing needs to look now
// and then.
//
// Keys that go down: FreeGLUT calls its key callbacks only for keys that
// give a character and for the special keys it knows (freeglut 3 counts
// Shift, Ctrl and Alt among them), and for nothing else: Caps Lock, Menu,
// Print, Pause, Scroll Lock, AltGr, a character without a Latin-1 code (the
// euro sign), .... Every key event of FreeGLUT's own connection is therefore
// seen as Xlib reads it from the server, before FreeGLUT turns it into a
// call of a key callback (if it does): the key-press signal is set first,
// and the key's code (if any) follows on the same thread. One key going
// down thus sets the signal once, and always before its code is buffered.
#pragma once

namespace tq {

// Whether an X error means that the window is gone: "no such window" (or
// drawable) about the window itself.
bool x_error_loses_window(int error_code, unsigned long resource, unsigned long window);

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
  // From now on `key_down` is called for every key that goes down in the
  // window, on the window's thread, as FreeGLUT's connection reads the key's
  // event: before FreeGLUT's key callbacks for it. `key_down` must not call
  // into Xlib (the connection is locked). False without FreeGLUT's connection.
  bool watch_key_downs(void (*key_down)());
  // Sets the window's WM_CLASS (instance and class name).
  void set_class(const char* instance, const char* class_name);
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
