// The window tests' helper program.
//
//   window_probe demo           runs the real platform (window, keys, error box)
//                               under a small script of known texts and colours
//   window_probe decode FILE    reads a screenshot of the window (binary PPM)
//                               back into the page, cell by cell
//   window_probe read WINDOW    the same, straight from the window
//   window_probe read-placed WINDOW SCALE LEFT TOP
//                               the same for a page drawn at SCALE with its
//                               corner at (LEFT, TOP) of a window of any size;
//                               also counts the pixels that break that picture
//   window_probe close WINDOW   asks the window to close, as its close button
//                               does (WM_DELETE_WINDOW)
//   window_probe first-frame NAME START_NS, window_probe latency NAME COUNT
//                               measurements of bench/window_bench.sh;
//                               latency NAME COUNT KEYSYM types that key
//                               instead of "x" (e.g. Shift_L)
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <dlfcn.h>
#include <time.h>
#include <unistd.h>

#include <cstring>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "platform/file_table.h"
#include "platform/host/app.h"
#include "platform/host/font.h"
#include "platform/host/render.h"

namespace {

using tq::kCellHeight;
using tq::kCellWidth;

// ---- demo -------------------------------------------------------------------

std::string key_name(const std::string& key) {
  std::string out;
  for (unsigned char c : key) out += (out.empty() ? "" : ",") + std::to_string(c);
  return out;
}

// Row 1: a title in yellow on blue. Row 2: "#" in each of the 16 colours
// over background (colour + 1) mod 8. Then a line input whose answer is printed,
// and a key loop: every key is printed as its codes; "e" opens a missing
// file (error 53, the error box), "p" clears the page, shows "pause" and
// pauses 3 seconds, then shows "paused" and the milliseconds it lasted ("d"
// does that twice in a row); "q" ends the program.
void demo(tq::Platform& io) {
  io.clear_screen();
  io.set_colors(14, 1);
  io.print({"Window probe"});
  for (int i = 0; i < 16; ++i) {
    io.move_cursor(2, 1 + 2 * i);
    io.set_colors(i, (i + 1) % 8);
    io.print({"#"});
  }
  io.move_cursor(3, 1);
  io.set_colors(15, 0);
  std::string name = io.input_text("name");
  io.print({"typed: ", name});
  for (;;) {
    std::string key = io.read_key();
    if (key.empty()) continue;
    if (key == "q") io.stop_program();
    if (key == "p" || key == "d") {
      io.clear_screen();
      io.print({"pause"});
      for (int i = 0; i < (key == "d" ? 2 : 1); ++i) {
        const std::int64_t start = io.backend().now_ms();
        io.pause(3);
        io.print({"paused ", std::to_string(io.backend().now_ms() - start), " ms"});
      }
      continue;
    }
    io.print({"key ", key_name(key)});
    if (key == "e") {
      io.open_file("missing.dat", tq::FileMode::Read, 1);
      io.print({"after box"});
    }
  }
}

// ---- decode -----------------------------------------------------------------

struct Image {
  int width = 0, height = 0;
  std::vector<unsigned char> rgb;
};

bool read_ppm(const char* path, Image& img) {
  std::ifstream in(path, std::ios::binary);
  // The header's fields, with "#" comments between them skipped.
  auto field = [&in]() {
    std::string word;
    while (in >> word && word[0] == '#') {
      std::string rest;
      std::getline(in, rest);
    }
    return word;
  };
  std::string magic = field();
  img.width = std::atoi(field().c_str());
  img.height = std::atoi(field().c_str());
  int maxval = std::atoi(field().c_str());
  in.get();
  if (!in || magic != "P6" || maxval != 255) return false;
  img.rgb.resize(static_cast<std::size_t>(img.width) * img.height * 3);
  in.read(reinterpret_cast<char*>(img.rgb.data()), static_cast<std::streamsize>(img.rgb.size()));
  return static_cast<bool>(in);
}

int palette_index(const unsigned char* p) {
  for (int i = 0; i < 16; ++i)
    if (tq::kPalette[i] == tq::Rgb{p[0], p[1], p[2]}) return i;
  return -1;
}

using Bitmap = std::array<unsigned char, 16>;

// The glyph of each distinct shape; printable ASCII wins over look-alikes.
std::map<Bitmap, int> glyph_table(int rows) {
  std::map<Bitmap, int> table;
  auto add = [&](int code) {
    Bitmap b{};
    for (int y = 0; y < rows; ++y) b[y] = tq::kFont8x16[code][y];
    table.emplace(b, code);
  };
  for (int c = 32; c < 127; ++c) add(c);
  for (int c = 0; c < 256; ++c) add(c);
  return table;
}

struct Decoded {
  int ch = -1, fg = -1, bg = -1;
  bool cursor = false;
};

Decoded decode_cell(const Image& img, int row, int col) {
  static const std::map<Bitmap, int> full = glyph_table(16);
  static const std::map<Bitmap, int> upper = glyph_table(14);  // for the underline cursor
  int idx[16][8];
  int colours[2] = {-1, -1};
  for (int y = 0; y < kCellHeight; ++y) {
    for (int x = 0; x < kCellWidth; ++x) {
      const std::size_t at = (static_cast<std::size_t>(row * kCellHeight + y) * img.width + col * kCellWidth + x) * 3;
      int i = palette_index(&img.rgb[at]);
      if (i < 0) return {};
      if (colours[0] < 0 || colours[0] == i) colours[0] = i;
      else if (colours[1] < 0 || colours[1] == i) colours[1] = i;
      else return {};
      idx[y][x] = i;
    }
  }
  if (colours[1] < 0) return {32, -1, colours[0], false};
  auto bitmap_of = [&](int fg, int rows) {
    Bitmap b{};
    for (int y = 0; y < rows; ++y)
      for (int x = 0; x < 8; ++x)
        if (idx[y][x] == fg) b[y] |= static_cast<unsigned char>(0x80 >> x);
    return b;
  };
  std::vector<Decoded> found;
  for (int k = 0; k < 2; ++k) {
    int fg = colours[k], bg = colours[1 - k];
    if (auto it = full.find(bitmap_of(fg, 16)); it != full.end()) found.push_back({it->second, fg, bg, false});
  }
  for (int k = 0; k < 2 && found.empty(); ++k) {
    int fg = colours[k], bg = colours[1 - k];
    bool underline = true;
    for (int y = 14; y < 16; ++y)
      for (int x = 0; x < 8; ++x) underline = underline && idx[y][x] == fg;
    if (!underline) continue;
    if (auto it = upper.find(bitmap_of(fg, 14)); it != upper.end()) found.push_back({it->second, fg, bg, true});
  }
  if (found.empty()) return {};
  for (const Decoded& d : found)
    if (d.ch >= 32 && d.ch < 127) return d;
  return found.front();
}

// Prints each row as "T|" and its 80 characters (codes outside 32-126 as
// '.', undecodable cells as '?'), then "F|" and "B|" with the foreground and
// background colour numbers as hex digits ('-' where a blank cell hides its
// foreground), "C|row,col" for a text cursor, and "U|" with the number of
// cells that match no glyph in two palette colours.
int decode(const Image& img) {
  const char* hex = "0123456789ABCDEF";
  int undecoded = 0;
  for (int r = 0; r < tq::TextPage::kRows; ++r) {
    std::string t, f, b;
    for (int c = 0; c < tq::TextPage::kCols; ++c) {
      Decoded d = decode_cell(img, r, c);
      if (d.ch < 0) ++undecoded;
      t += d.ch < 0 ? '?' : (d.ch >= 32 && d.ch < 127 ? static_cast<char>(d.ch) : '.');
      f += d.fg < 0 ? '-' : hex[d.fg];
      b += d.bg < 0 ? '-' : hex[d.bg];
      if (d.cursor) std::printf("C|%d,%d\n", r + 1, c + 1);
    }
    std::printf("T|%s\nF|%s\nB|%s\n", t.c_str(), f.c_str(), b.c_str());
  }
  std::printf("U|%d\n", undecoded);
  return 0;
}

int decode_file(const char* path) {
  Image img;
  if (!read_ppm(path, img) || img.width < tq::kImageWidth || img.height < tq::kImageHeight) {
    std::fprintf(stderr, "window_probe: %s is not a PPM of at least 640 x 400\n", path);
    return 2;
  }
  return decode(img);
}

// Captures the window straight from the X server (as xwd does): the page
// drawn at `scale` with its corner at (left, top). Page pixels outside the
// window read as a colour of no palette (their cells as undecodable). With
// `check`, also prints "G|width,height" and "X|" with the number of window
// pixels that break that picture: inside it, a pixel that differs from the
// others of its scale x scale square; outside it, one that is not black.
int decode_window(const char* id, int scale = 1, int left = 0, int top = 0, bool check = false) {
  Display* d = XOpenDisplay(nullptr);
  if (!d) return 2;
  Window w = std::strtoul(id, nullptr, 0);
  XWindowAttributes a;
  int width = tq::kImageWidth, height = tq::kImageHeight;
  if (check) {
    if (!XGetWindowAttributes(d, w, &a)) {
      XCloseDisplay(d);
      return 2;
    }
    width = a.width;
    height = a.height;
  }
  XImage* x = XGetImage(d, w, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height), AllPlanes, ZPixmap);
  if (!x) {
    XCloseDisplay(d);
    std::fprintf(stderr, "window_probe: cannot capture window %s\n", id);
    return 2;
  }
  auto channel = [](unsigned long pixel, unsigned long mask) {
    int shift = 0;
    while (mask && !(mask & 1)) mask >>= 1, ++shift;
    return static_cast<unsigned char>((pixel >> shift) & mask);
  };
  auto rgb = [&](int px, int py, unsigned char* out) {
    const unsigned long p = XGetPixel(x, px, py);
    out[0] = channel(p, x->red_mask);
    out[1] = channel(p, x->green_mask);
    out[2] = channel(p, x->blue_mask);
  };
  Image img;
  img.width = tq::kImageWidth;
  img.height = tq::kImageHeight;
  img.rgb.resize(static_cast<std::size_t>(img.width) * img.height * 3);
  for (int y = 0; y < img.height; ++y) {
    for (int xx = 0; xx < img.width; ++xx) {
      unsigned char* out = &img.rgb[(static_cast<std::size_t>(y) * img.width + xx) * 3];
      const int px = left + xx * scale, py = top + y * scale;
      if (px < width && py < height) {
        rgb(px, py, out);
      } else {
        out[0] = 1, out[1] = 2, out[2] = 3;
      }
    }
  }
  if (check) {
    long broken = 0;
    for (int py = 0; py < height; ++py) {
      for (int px = 0; px < width; ++px) {
        unsigned char got[3], want[3] = {0, 0, 0};
        rgb(px, py, got);
        const int ix = (px - left) / scale, iy = (py - top) / scale;
        if (px >= left && py >= top && ix < tq::kImageWidth && iy < tq::kImageHeight)
          std::memcpy(want, &img.rgb[(static_cast<std::size_t>(iy) * img.width + ix) * 3], 3);
        if (std::memcmp(got, want, 3) != 0) ++broken;
      }
    }
    std::printf("G|%d,%d\nX|%ld\n", width, height, broken);
  }
  XDestroyImage(x);
  XCloseDisplay(d);
  return decode(img);
}

// ---- measurements for bench/window_bench.sh ----------------------------------

std::int64_t realtime_ns() {
  timespec t{};
  clock_gettime(CLOCK_REALTIME, &t);
  return t.tv_sec * 1000000000LL + t.tv_nsec;
}

// The viewable top-level window named `name` (there is no window manager).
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
    // Without a window manager a window may sit at -1,-1: bring it whole on
    // screen so that its picture can be read.
    XMoveWindow(d, found, 0, 0);
    XSync(d, False);
  }
  return found;
}

// The window's pixels, or empty when it cannot be read.
std::vector<char> pixels(Display* d, Window w) {
  XWindowAttributes a;
  if (!XGetWindowAttributes(d, w, &a)) return {};
  XImage* x = XGetImage(d, w, 0, 0, a.width, a.height, AllPlanes, ZPixmap);
  if (!x) return {};
  std::vector<char> out(x->data, x->data + static_cast<std::size_t>(x->bytes_per_line) * x->height);
  XDestroyImage(x);
  return out;
}

bool uniform(const std::vector<char>& p) {
  for (std::size_t i = 4; i + 4 <= p.size(); i += 4)
    if (std::memcmp(&p[i], &p[0], 3) != 0) return false;
  return true;
}

int quiet_x_errors(Display*, XErrorEvent*) { return 0; }

// Prints the milliseconds from START_NS (CLOCK_REALTIME) until the window
// NAME shows more than one colour.
int first_frame(const char* name, const char* start_ns) {
  Display* d = XOpenDisplay(nullptr);
  if (!d) return 2;
  XSetErrorHandler(quiet_x_errors);
  const std::int64_t start = std::strtoll(start_ns, nullptr, 10);
  while (realtime_ns() - start < 30000000000LL) {
    if (Window w = find_window(d, name)) {
      std::vector<char> p = pixels(d, w);
      if (!p.empty() && !uniform(p)) {
        std::printf("%.1f\n", static_cast<double>(realtime_ns() - start) / 1e6);
        return 0;
      }
    }
    usleep(500);
  }
  return 1;
}

// Types COUNT keys "x" (or KEYSYM) into the window NAME (through the XTEST extension,
// as a real keyboard would) and prints, for each, the milliseconds until
// the window's picture changes.
int latency(const char* name, int count, const char* keysym = "x") {
  void* xtst = dlopen("libXtst.so.6", RTLD_NOW);
  using FakeKey = int (*)(Display*, unsigned, Bool, unsigned long);
  auto fake_key = xtst ? reinterpret_cast<FakeKey>(dlsym(xtst, "XTestFakeKeyEvent")) : nullptr;
  Display* d = XOpenDisplay(nullptr);
  if (!d || !fake_key) return 2;
  XSetErrorHandler(quiet_x_errors);
  Window w = find_window(d, name);
  if (!w) return 1;
  XSetInputFocus(d, w, RevertToParent, CurrentTime);
  const KeySym sym = XStringToKeysym(keysym);
  const unsigned key = sym == NoSymbol ? 0 : XKeysymToKeycode(d, sym);
  if (key == 0) {
    std::fprintf(stderr, "window_probe: no key for %s\n", keysym);
    return 2;
  }
  for (int i = 0; i < count; ++i) {
    usleep(200000);
    std::vector<char> before = pixels(d, w);
    const std::int64_t t0 = realtime_ns();
    fake_key(d, key, True, CurrentTime);
    fake_key(d, key, False, CurrentTime);
    XFlush(d);
    bool changed = false;
    while (!changed && realtime_ns() - t0 < 2000000000LL) {
      changed = pixels(d, w) != before;
      if (!changed) usleep(1000);  // leave the X server time to work
    }
    std::printf("%.1f\n", changed ? static_cast<double>(realtime_ns() - t0) / 1e6 : -1.0);
  }
  return 0;
}

// ---- close ------------------------------------------------------------------

int close_window(const char* id) {
  Display* d = XOpenDisplay(nullptr);
  if (!d) return 2;
  Window w = std::strtoul(id, nullptr, 0);
  XEvent ev{};
  ev.xclient.type = ClientMessage;
  ev.xclient.window = w;
  ev.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
  ev.xclient.format = 32;
  ev.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
  ev.xclient.data.l[1] = CurrentTime;
  XSendEvent(d, w, False, NoEventMask, &ev);
  XSync(d, False);
  XCloseDisplay(d);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "demo") return tq::run_host(argc, argv, demo);
  if (mode == "decode" && argc > 2) return decode_file(argv[2]);
  if (mode == "read" && argc > 2) return decode_window(argv[2]);
  if (mode == "read-placed" && argc > 5 && std::atoi(argv[3]) >= 1)
    return decode_window(argv[2], std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]), true);
  if (mode == "close" && argc > 2) return close_window(argv[2]);
  if (mode == "first-frame" && argc > 3) return first_frame(argv[2], argv[3]);
  if (mode == "latency" && argc > 4) return latency(argv[2], std::atoi(argv[3]), argv[4]);
  if (mode == "latency" && argc > 3) return latency(argv[2], std::atoi(argv[3]));
  std::fprintf(stderr, "usage: window_probe demo | decode FILE.ppm | read WINDOW | read-placed WINDOW SCALE LEFT TOP"
               " | close WINDOW | first-frame NAME START_NS | latency NAME COUNT [KEYSYM]\n");
  return 2;
}
