#include "platform/host/wake.h"

#include <atomic>
#include <cstdint>
#include <cstdio>

#include <GL/glx.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <sys/eventfd.h>
#include <unistd.h>

// XESetWireToEvent (Xlib's hook for the conversion of events read from the
// server); the header defines min and max as macros.
#include <X11/Xlibint.h>
#undef min
#undef max

namespace tq {

namespace {

// Errors on the watching connection (a window destroyed while a request
// about it is on its way) are of no interest. An error saying that the
// window is no more means that something destroyed it; the window then ends
// as after its close button. Any other error is reported on stderr, and
// play goes on.
std::atomic<Display*> g_watch_display{nullptr};
std::atomic<unsigned long> g_window{0};
std::atomic<bool> g_window_lost{false};
bool g_handler_set = false;

int on_x_error(Display* display, XErrorEvent* event) {
  if (display == g_watch_display.load()) return 0;
  if (x_error_loses_window(event->error_code, event->resourceid, g_window.load())) {
    g_window_lost.store(true);
    return 0;
  }
  char text[128] = "";
  XGetErrorText(display, event->error_code, text, sizeof text);
  std::fprintf(stderr, "tamberlow: X error %d (%s) of request %d.%d on 0x%lx; going on\n", event->error_code, text,
               event->request_code, event->minor_code, event->resourceid);
  return 0;
}

// Key events read by FreeGLUT's connection: Xlib's own conversion, then
// the report of the key going down.
using WireToEvent = Bool (*)(Display*, XEvent*, xEvent*);
std::atomic<WireToEvent> g_convert_key_press{nullptr};
std::atomic<void (*)()> g_key_down{nullptr};
Display* g_key_display = nullptr;  // the connection whose key events are seen

Bool on_key_press_read(Display* display, XEvent* event, xEvent* wire) {
  const WireToEvent convert = g_convert_key_press.load();
  const Bool keep = convert ? convert(display, event, wire) : False;
  if (keep && event->type == KeyPress)
    if (void (*key_down)() = g_key_down.load()) key_down();
  return keep;
}

}  // namespace

bool x_error_loses_window(int error_code, unsigned long resource, unsigned long window) {
  return (error_code == BadWindow || error_code == BadDrawable) && resource != 0 && resource == window;
}

bool WakeLine::watch_key_downs(void (*key_down)()) {
  auto* d = static_cast<Display*>(glut_display_);
  if (!d) return false;
  g_key_down.store(key_down);
  if (g_key_display != d) {
    g_key_display = d;
    g_convert_key_press.store(XESetWireToEvent(d, KeyPress, on_key_press_read));
  }
  return g_convert_key_press.load() != nullptr;
}

void WakeLine::set_class(const char* instance, const char* class_name) {
  if (!glut_display_ || !window_) return;
  XClassHint hint{const_cast<char*>(instance), const_cast<char*>(class_name)};
  XSetClassHint(static_cast<Display*>(glut_display_), window_, &hint);
}

bool WakeLine::open() {
  glut_display_ = glXGetCurrentDisplay();
  window_ = glXGetCurrentDrawable();
  g_window.store(window_);
  if (!g_handler_set) {
    XSetErrorHandler(on_x_error);
    g_handler_set = true;
  }
  wake_fd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  return wake_fd_ >= 0;
}

void WakeLine::watch() {
  if (display_ || !window_ || !glut_display_) return;
  Display* d = XOpenDisplay(DisplayString(static_cast<Display*>(glut_display_)));
  if (!d) return;
  display_ = d;
  g_watch_display.store(d);
  XSelectInput(d, window_, StructureNotifyMask);
  // A window destroyed before it was watched sends nothing any more: ask
  // after it once the selection stands (the request's error goes unreported
  // on this connection, and the answer is then none).
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(d, window_, &attributes)) g_window_lost.store(true);
}

int WakeLine::watch_fd() const { return display_ ? ConnectionNumber(static_cast<Display*>(display_)) : -1; }

int WakeLine::display_fd() const {
  return glut_display_ ? ConnectionNumber(static_cast<Display*>(glut_display_)) : -1;
}

bool WakeLine::display_pending() { return glut_display_ && XPending(static_cast<Display*>(glut_display_)) > 0; }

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
  if (wake_fd_ < 0) return;
  const std::uint64_t one = 1;
  [[maybe_unused]] ssize_t n = write(wake_fd_, &one, sizeof one);
}

bool WakeLine::take() {
  std::uint64_t count = 0;
  return wake_fd_ >= 0 && read(wake_fd_, &count, sizeof count) == sizeof count && count > 0;
}

void WakeLine::close() {
  g_key_down.store(nullptr);
  if (display_) {
    XCloseDisplay(static_cast<Display*>(display_));
    g_watch_display.store(nullptr);
    display_ = nullptr;
  }
  if (wake_fd_ >= 0) {
    ::close(wake_fd_);
    wake_fd_ = -1;
  }
}

}  // namespace tq
