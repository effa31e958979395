#include "platform/host_wake.h"

#include <GL/glx.h>
#include <X11/Xlib.h>

#include <atomic>

namespace tq {

namespace {

// Errors on the wake-up connection (a window destroyed while an event to it
// is on its way) are of no interest. An error about the window itself means
// that something destroyed it; the window then ends as after its close
// button. Every other error goes to the handler that was there before.
std::atomic<Display*> g_wake_display{nullptr};
std::atomic<unsigned long> g_window{0};
std::atomic<bool> g_window_lost{false};
XErrorHandler g_previous_handler = nullptr;

int on_x_error(Display* display, XErrorEvent* event) {
  if (display == g_wake_display.load()) return 0;
  if (event->resourceid != 0 && event->resourceid == g_window.load()) {
    g_window_lost.store(true);
    return 0;
  }
  return g_previous_handler ? g_previous_handler(display, event) : 0;
}

}  // namespace

bool WakeLine::open() {
  window_ = glXGetCurrentDrawable();
  Display* d = XOpenDisplay(DisplayString(glXGetCurrentDisplay()));
  if (!d || !window_) return false;
  display_ = d;
  g_wake_display.store(d);
  g_window.store(window_);
  XSelectInput(d, window_, StructureNotifyMask);
  XFlush(d);
  if (!g_previous_handler) g_previous_handler = XSetErrorHandler(on_x_error);
  return true;
}

bool WakeLine::window_lost() {
  if (display_) {
    auto* d = static_cast<Display*>(display_);
    while (XPending(d)) {
      XEvent event;
      XNextEvent(d, &event);
      if (event.type == DestroyNotify && event.xdestroywindow.window == window_) g_window_lost.store(true);
    }
  }
  return g_window_lost.load();
}

void WakeLine::send() {
  if (!display_) return;
  XEvent event{};
  event.xexpose.type = Expose;
  event.xexpose.window = window_;
  event.xexpose.width = 1;
  event.xexpose.height = 1;
  event.xexpose.count = 0;
  XSendEvent(static_cast<Display*>(display_), window_, False, ExposureMask, &event);
  XFlush(static_cast<Display*>(display_));
}

void WakeLine::close() {
  if (!display_) return;
  XCloseDisplay(static_cast<Display*>(display_));
  g_wake_display.store(nullptr);
  display_ = nullptr;
}

}  // namespace tq
