// What the window tests do to a window through the X server: find it,
// read its picture back, type at it (XTEST, as a real keyboard would) and
// ask it to close.
#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>

#include <string>

#include "page_reader.h"

namespace tq::window_test {

// Notes X errors instead of ending the program (a window may go away
// between two requests).
void quiet_x_errors(Display* d);

// The viewable top-level window named `name`, brought whole on screen at
// 0,0 (there is no window manager to place it); 0 when there is none.
Window find_window(Display* d, const char* name);

// Reads a window's pixels: through memory shared with the X server where
// it offers that (a copy of a megabyte through the connection costs tens of
// milliseconds on a busy machine), else through the connection.
class Grabber {
 public:
  explicit Grabber(Display* d) : d_(d) {}
  ~Grabber();
  Grabber(const Grabber&) = delete;
  Grabber& operator=(const Grabber&) = delete;
  // The window's pixels now (valid until the next grab), or nullptr.
  XImage* grab(Window w);

 private:
  void drop();
  Display* d_;
  XImage* image_ = nullptr;
  bool shared_ = false;
  bool no_sharing_ = false;
  XShmSegmentInfo segment_{};
};

// The page drawn at `scale` with its corner at (left, top) of the window,
// 640 x 400 of its pixels; page pixels outside the window read as a colour
// of no palette. With `check`, also the window's size and the number of
// window pixels that break that picture: inside it, a pixel that differs
// from the others of its scale x scale square; outside it, one that is not
// black. False when the window cannot be read.
struct Placed {
  int width = 0, height = 0;
  long broken = 0;
};
bool capture(Grabber& grabber, Window w, Image& img, int scale = 1, int left = 0, int top = 0,
             Placed* check = nullptr);

// Presses and releases a key named as xdotool names it: a key symbol
// ("Return", "Shift_L", "eacute", "z", "Z"), optionally after modifiers
// joined with "+" ("alt+a", "ctrl+alt+b", "alt+shift+a"). A symbol that
// needs Shift gets it; one that no key gives is put on a free key first.
// False when the name is unknown.
bool press(Display* d, const std::string& spec);
// Types one character (Latin-1) the same way.
bool type_char(Display* d, unsigned char c);

// Clicks the first mouse button at window pixel (x, y).
void click(Display* d, Window w, int x, int y);

// Asks the window to close, as its close button does (WM_DELETE_WINDOW).
void send_close(Display* d, Window w);

}  // namespace tq::window_test
