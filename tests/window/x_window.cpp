/*
 * Drives a window through the X server for the tests: finds it by name, reads its pixels, and
 * types, clicks and asks it to close through XTEST and client messages. X errors only bump a
 * counter, and callers compare that counter across an XSync to learn whether a request failed.
 * Grabber keeps one XImage between grabs, reusing a shared-memory image while the window's size
 * holds, and uses XGetImage for good once setting up sharing has failed. Key presses go through
 * key_for, which may give a spare keycode a symbol no key has; those mappings last for the whole
 * process.
 */
#include "x_window.h"

#include <X11/XKBlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <sys/ipc.h>
#include <sys/shm.h>

#include <cstring>
#include <map>
#include <sstream>
#include <vector>

#include "platform/host/render.h"

namespace tq::window_test {

namespace {

// Errors seen since quiet_x_errors installed note_x_error; a request failed when the count moved
// across an XSync that followed it.
int g_x_errors = 0;
int note_x_error(Display*, XErrorEvent*) {
  ++g_x_errors;
  return 0;
}

// The bits under `mask`, shifted down to bit 0: for mask 0xFF00 the loop shifts 8 times, so pixel
// 0x123456 gives 0x34. A zero mask gives 0.
unsigned char channel(unsigned long pixel, unsigned long mask) {
  int shift = 0;
  while (mask && !(mask & 1)) mask >>= 1, ++shift;
  return static_cast<unsigned char>((pixel >> shift) & mask);
}

// The key giving `sym` at level 0 or 1 of group 0 (level 1: with Shift),
// or a free key that is given `sym` for the rest of the session. A mapping
// put in place is never taken back, so that the program under test cannot
// read a key after the mapping has changed again.
bool key_for(Display* d, KeySym sym, KeyCode& code, bool& shift) {
  // Symbols this function has put on spare keycodes, so a later call reuses the same keycode and
  // no keycode is handed to two symbols.
  static std::map<KeySym, KeyCode> added;
  if (auto it = added.find(sym); it != added.end()) {
    code = it->second;
    // A remapped key carries `sym` at both levels, so no Shift is needed.
    shift = false;
    return true;
  }
  code = XKeysymToKeycode(d, sym);
  if (code != 0) {
    for (int level : {0, 1}) {
      if (XkbKeycodeToKeysym(d, code, 0, level) == sym) {
        shift = level == 1;
        return true;
      }
    }
  }
  // No key gives `sym`: scan keycodes from the highest down for one with NoSymbol at every level
  // that is not already in `added`.
  int min = 0, max = 0, per = 0;
  XDisplayKeycodes(d, &min, &max);
  KeySym* map = XGetKeyboardMapping(d, static_cast<KeyCode>(min), max - min + 1, &per);
  if (!map) return false;
  code = 0;
  for (int k = max; k >= min && code == 0; --k) {
    bool unused = true;
    for (int i = 0; i < per; ++i) unused = unused && map[(k - min) * per + i] == NoSymbol;
    bool taken = false;
    for (const auto& [s, c] : added) taken = taken || c == k;
    if (unused && !taken) code = static_cast<KeyCode>(k);
  }
  XFree(map);
  if (code == 0) return false;
  // One keycode, two symbols per keycode, `sym` at both levels; the XSync makes the server hold
  // the new mapping before any fake event uses it.
  KeySym both[2] = {sym, sym};
  XChangeKeyboardMapping(d, code, 2, both, 1);
  XSync(d, False);
  added[sym] = code;
  shift = false;
  return true;
}

void fake(Display* d, KeyCode code, bool down) { XTestFakeKeyEvent(d, code, down ? True : False, CurrentTime); }

// Holds the modifiers in order, then Shift_L when key_for chose level 1, taps the key and releases
// the held keys in reverse order. A missing key returns false before any event is sent.
bool press_sym(Display* d, const std::vector<KeySym>& modifiers, KeySym sym) {
  std::vector<KeyCode> held;
  for (KeySym m : modifiers) {
    KeyCode c = 0;
    bool unused = false;
    if (!key_for(d, m, c, unused)) return false;
    held.push_back(c);
  }
  KeyCode code = 0;
  bool shift = false;
  if (!key_for(d, sym, code, shift)) return false;
  if (shift) held.push_back(XKeysymToKeycode(d, XK_Shift_L));
  for (KeyCode c : held) fake(d, c, true);
  fake(d, code, true);
  fake(d, code, false);
  for (auto it = held.rbegin(); it != held.rend(); ++it) fake(d, *it, false);
  XSync(d, False);
  return true;
}

}  // namespace

// The handler is process-wide; the display argument is not used.
void quiet_x_errors(Display*) { XSetErrorHandler(note_x_error); }

// Looks only at the root's direct children and takes the first viewable one whose name matches
// exactly.
Window find_window(Display* d, const char* name) {
  Window root_return, parent, *children = nullptr;
  unsigned count = 0;
  Window found = 0;
  if (!XQueryTree(d, DefaultRootWindow(d), &root_return, &parent, &children, &count)) return 0;
  for (unsigned i = 0; i < count && !found; ++i) {
    char* title = nullptr;
    XWindowAttributes a;
    if (XFetchName(d, children[i], &title) && title && std::strcmp(title, name) == 0 &&
        XGetWindowAttributes(d, children[i], &a) && a.map_state == IsViewable)
      found = children[i];
    if (title) XFree(title);
  }
  if (children) XFree(children);
  if (found) {
    XMoveWindow(d, found, 0, 0);
    XSync(d, False);
  }
  return found;
}

Grabber::~Grabber() { drop(); }

// For a shared image the server detaches first and XSync waits for it before this process
// detaches; clearing `data` keeps XDestroyImage from freeing the shared memory.
void Grabber::drop() {
  if (!image_) return;
  if (shared_) {
    XShmDetach(d_, &segment_);
    XSync(d_, False);
    shmdt(segment_.shmaddr);
    image_->data = nullptr;
  }
  XDestroyImage(image_);
  image_ = nullptr;
  shared_ = false;
}

XImage* Grabber::grab(Window w) {
  XWindowAttributes a;
  if (!XGetWindowAttributes(d_, w, &a) || a.map_state != IsViewable) return nullptr;
  // An image from XGetImage is always replaced; a shared one is kept only while the window's size
  // is unchanged.
  if (image_ && (!shared_ || image_->width != a.width || image_->height != a.height)) drop();
  if (!image_ && !no_sharing_ && XShmQueryExtension(d_)) {
    image_ = XShmCreateImage(d_, a.visual, static_cast<unsigned>(a.depth), ZPixmap, nullptr, &segment_,
                             static_cast<unsigned>(a.width), static_cast<unsigned>(a.height));
    if (image_) {
      // Sized bytes_per_line times height: 2560-byte rows (640 pixels of 32 bits) and 400 rows
      // need 1,024,000 bytes.
      segment_.shmid = shmget(IPC_PRIVATE, static_cast<std::size_t>(image_->bytes_per_line) * image_->height,
                              IPC_CREAT | 0600);
      void* at = segment_.shmid >= 0 ? shmat(segment_.shmid, nullptr, 0) : reinterpret_cast<void*>(-1);
      if (segment_.shmid >= 0) shmctl(segment_.shmid, IPC_RMID, nullptr);  // gone once both let go
      // XShmAttach reports failure through the error handler, so the count is taken before it and
      // checked after the XSync.
      const int errors = g_x_errors;
      if (at != reinterpret_cast<void*>(-1)) {
        segment_.shmaddr = image_->data = static_cast<char*>(at);
        segment_.readOnly = False;
        XShmAttach(d_, &segment_);
        XSync(d_, False);
      }
      shared_ = at != reinterpret_cast<void*>(-1) && g_x_errors == errors;
      if (!shared_) {
        if (at != reinterpret_cast<void*>(-1)) shmdt(at);
        image_->data = nullptr;
        XDestroyImage(image_);
        image_ = nullptr;
        // Later grabs skip shared memory and go straight to XGetImage.
        no_sharing_ = true;
      }
    }
  }
  if (shared_) {
    const int errors = g_x_errors;
    // The comma operator syncs before comparing the count, so an error from this read is seen now;
    // the shared image is kept for the next grab.
    if (!XShmGetImage(d_, w, image_, 0, 0, AllPlanes) || (XSync(d_, False), g_x_errors != errors)) return nullptr;
    return image_;
  }
  // Frees the previous XGetImage result, so each unshared grab allocates a new image.
  drop();
  image_ = XGetImage(d_, w, 0, 0, static_cast<unsigned>(a.width), static_cast<unsigned>(a.height), AllPlanes,
                     ZPixmap);
  return image_;
}

bool capture(Grabber& grabber, Window w, Image& img, int scale, int left, int top, Placed* check) {
  XImage* x = grabber.grab(w);
  if (!x) return false;
  XWindowAttributes a{};
  a.width = x->width;
  a.height = x->height;
  // The usual 24-bit colour in 32-bit pixels is read straight from the data.
  const bool plain = x->bits_per_pixel == 32 && x->byte_order == LSBFirst && x->red_mask == 0xFF0000 &&
                     x->green_mask == 0xFF00 && x->blue_mask == 0xFF;
  auto rgb = [&](int px, int py, unsigned char* out) {
    if (plain) {
      const unsigned char* p = reinterpret_cast<const unsigned char*>(x->data) +
                               static_cast<std::size_t>(py) * x->bytes_per_line + static_cast<std::size_t>(px) * 4;
      // LSBFirst 32-bit pixels with these masks lie in memory as blue, green, red, unused, so the
      // bytes are reversed.
      out[0] = p[2], out[1] = p[1], out[2] = p[0];
      return;
    }
    const unsigned long p = XGetPixel(x, px, py);
    out[0] = channel(p, x->red_mask);
    out[1] = channel(p, x->green_mask);
    out[2] = channel(p, x->blue_mask);
  };
  img.width = kImageWidth;
  img.height = kImageHeight;
  img.rgb.resize(static_cast<std::size_t>(img.width) * img.height * 3);
  for (int y = 0; y < img.height; ++y) {
    for (int xx = 0; xx < img.width; ++xx) {
      unsigned char* out = &img.rgb[(static_cast<std::size_t>(y) * img.width + xx) * 3];
      // Each page pixel reads one window pixel: with scale 2 and left 10, column 3 reads window
      // column 16.
      const int px = left + xx * scale, py = top + y * scale;
      if (px < a.width && py < a.height) {
        rgb(px, py, out);
      } else {
        // Marks page pixels past the window's right or bottom edge.
        out[0] = 1, out[1] = 2, out[2] = 3;
      }
    }
  }
  if (check) {
    check->width = a.width;
    check->height = a.height;
    check->broken = 0;
    // Every window pixel is compared with the page pixel of its square (or black outside the
    // page): with scale 2 and left 10, window column 17 gives (17 - 10) / 2 = 3.
    for (int py = 0; py < a.height; ++py) {
      for (int px = 0; px < a.width; ++px) {
        unsigned char got[3], want[3] = {0, 0, 0};
        rgb(px, py, got);
        const int ix = (px - left) / scale, iy = (py - top) / scale;
        if (px >= left && py >= top && ix < kImageWidth && iy < kImageHeight)
          std::memcpy(want, &img.rgb[(static_cast<std::size_t>(iy) * img.width + ix) * 3], 3);
        if (std::memcmp(got, want, 3) != 0) ++check->broken;
      }
    }
  }
  return true;
}

// Splits on '+': every part but the last is a modifier, the last is the key; "ctrl+alt+b" holds
// Control_L and Alt_L and taps b. An empty spec or empty last part gives false.
bool press(Display* d, const std::string& spec) {
  static const std::map<std::string, KeySym> kModifiers = {
      {"alt", XK_Alt_L}, {"ctrl", XK_Control_L}, {"shift", XK_Shift_L}, {"super", XK_Super_L}};
  std::vector<std::string> parts;
  std::stringstream in(spec);
  for (std::string part; std::getline(in, part, '+');) parts.push_back(part);
  if (parts.empty() || parts.back().empty()) return false;
  std::vector<KeySym> modifiers;
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    auto it = kModifiers.find(parts[i]);
    // Names outside the table are read as key symbol names, such as "Shift_R".
    const KeySym m = it != kModifiers.end() ? it->second : XStringToKeysym(parts[i].c_str());
    if (m == NoSymbol) return false;
    modifiers.push_back(m);
  }
  KeySym sym = XStringToKeysym(parts.back().c_str());
  // A single character that is not a symbol name, such as some punctuation, falls back to its byte
  // as a Latin-1 symbol.
  if (sym == NoSymbol && parts.back().size() == 1) sym = static_cast<unsigned char>(parts.back()[0]);
  return sym != NoSymbol && press_sym(d, modifiers, sym);
}

bool type_char(Display* d, unsigned char c) {
  KeySym sym = c;  // Latin-1 characters are their own key symbols
  // Other control characters, in both the C0 and C1 ranges, have no key and give false.
  if (c == '\n' || c == '\r') sym = XK_Return;
  else if (c == '\t') sym = XK_Tab;
  else if (c < 0x20 || (c >= 0x7F && c < 0xA0)) return false;
  return press_sym(d, {}, sym);
}

void click(Display* d, Window w, int x, int y) {
  // Coordinates are relative to `w`; the press and release use button 1.
  XWarpPointer(d, None, w, 0, 0, 0, 0, x, y);
  XTestFakeButtonEvent(d, 1, True, CurrentTime);
  XTestFakeButtonEvent(d, 1, False, CurrentTime);
  XSync(d, False);
}

void send_close(Display* d, Window w) {
  XEvent ev{};
  ev.xclient.type = ClientMessage;
  ev.xclient.window = w;
  ev.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
  ev.xclient.format = 32;
  ev.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
  ev.xclient.data.l[1] = CurrentTime;
  // Sent to the window with an empty event mask, so it goes to the client that created the window.
  XSendEvent(d, w, False, NoEventMask, &ev);
  XSync(d, False);
}

}  // namespace tq::window_test
