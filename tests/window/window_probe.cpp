// The window tests' helper program.
//
//   window_probe demo           runs the real platform (window, keys, error box)
//                               under a small script of known texts and colours
//   window_probe game LOG       the real game on the real platform, every key
//                               that goes down written to LOG as it arrives
//   window_probe drive FILE     the window tests' driver (see driver.cpp)
//   window_probe offers-mode    whether the display offers the window's mode
//                               (multisampling included): "yes" or "no"
//   window_probe decode FILE    reads a screenshot of the window (binary PPM)
//                               back into the page, cell by cell
//   window_probe read WINDOW    the same, straight from the window
//   window_probe first-frame NAME START_NS, window_probe latency NAME COUNT
//                               measurements of bench/window_bench.sh;
//                               latency NAME COUNT KEYSYM types that key
//                               instead of "x" (e.g. Shift_L)
// Before X11's headers, whose macros (None, ...) clash with its names.
#include "frame/screens.h"
#include "platform/host/window.h"

#include <GL/glx.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <time.h>
#include <unistd.h>

#include <fcntl.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "page_reader.h"
#include "probe_demo.h"
#include "platform/file_table.h"
#include "platform/host/app.h"
#include "platform/host/render.h"
#include "x_window.h"

namespace tq::window_test {
int drive(const char* page_file);
}

namespace {

using namespace tq::window_test;

// ---- demo -------------------------------------------------------------------

// Every key that went down in the window, in order, on the steady clock
// (milliseconds), as the window told the console of it: a key the demo
// never received is missing here, however late one looks.
std::mutex g_log_mutex;
std::vector<std::int64_t> g_key_downs;
int g_log_fd = -1;  // `game` mode: each key-down also goes there, one line each

std::int64_t steady_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void note_key_down() {
  const std::int64_t at = steady_ms();
  std::lock_guard lock(g_log_mutex);
  g_key_downs.push_back(at);
  if (g_log_fd >= 0) {
    const std::string line = std::to_string(at) + "\n";
    if (write(g_log_fd, line.data(), line.size()) < 0) std::perror("window_probe: key-down log");
  }
}

std::vector<std::int64_t> key_downs() {
  std::lock_guard lock(g_log_mutex);
  return g_key_downs;
}

// One 3-second pause as the demo saw it on its own clock: when it began,
// how long it lasted, how many keys had gone down before it, and whether
// the key-press signal was still up when it was over (it is when a key
// went down after the pause had begun).
struct TimedPause {
  std::int64_t start = 0, lasted = 0;
  std::size_t keys_before = 0;
  bool signal_up = false;
};

TimedPause timed_pause(tq::Platform& io) {
  tq::Console& console = io.console();
  console.clear_key_signal();  // an earlier key is not this pause's
  TimedPause p;
  p.keys_before = key_downs().size();
  p.start = steady_ms();
  io.pause(3);
  p.lasted = steady_ms() - p.start;
  p.signal_up = console.key_signal();
  return p;
}

// The report of a pause, once every key sent so far has been received (the
// marker key that asks for it has been read, so all keys before it went
// down; its own going down, the last one, is left out): "paused N ms, key at
// K ms" with the first key that went down after the pause began (K beyond N:
// it came after the pause had ended), "..., before the pause began" when
// the pause's own start cleared that key's signal, or "paused N ms, no key".
std::string pause_report(const TimedPause& p, const std::vector<std::int64_t>& downs) {
  std::string report = "paused " + std::to_string(p.lasted) + " ms, ";
  if (downs.size() < 1 || p.keys_before + 1 >= downs.size()) return report + "no key";
  const std::int64_t at = downs[p.keys_before] - p.start;
  report += "key at " + std::to_string(at) + " ms";
  if (at < p.lasted && p.lasted >= 3000 && !p.signal_up) report += ", before the pause began";
  return report;
}

// The demo's first page (demo_start), then a key loop: every key is printed
// as its codes; "e" opens a missing file (error 53, the error box), "p" clears the page, shows "pause" and
// pauses 3 seconds, then shows "paused" with the milliseconds it lasted
// ("d" does that twice in a row); "r" (or "R") after a pause reports on it ("pause 1:
// ..."), see pause_report; "q" ends the program.
void desktop_demo(tq::Platform& io) {
  demo_start(io);
  std::vector<TimedPause> pauses;  // not yet reported
  for (;;) {
    std::string key = io.read_key();
    if (key.empty()) continue;
    if (key == "q") io.stop_program();
    if (key == "p" || key == "d") {
      io.clear_screen();
      io.print({"pause"});
      pauses.clear();
      for (int i = 0; i < (key == "d" ? 2 : 1); ++i) {
        pauses.push_back(timed_pause(io));
        io.print({"paused " + std::to_string(pauses.back().lasted) + " ms"});
      }
      continue;
    }
    if ((key == "r" || key == "R") && !pauses.empty()) {  // "R" after a Caps Lock under test
      const std::vector<std::int64_t> downs = key_downs();
      for (std::size_t i = 0; i < pauses.size(); ++i)
        io.print({"pause " + std::to_string(i + 1) + ": " + pause_report(pauses[i], downs)});
      pauses.clear();
      continue;
    }
    io.print({"key ", key_name(key)});
    if (key == "e") {
      io.open_file("missing.dat", tq::FileMode::Read, 1);
      io.print({"after box"});
    }
  }
}

// ---- reading the window back ---------------------------------------------------

int decode_file(const char* path) {
  Image img;
  if (!read_ppm(path, img) || img.width < tq::kImageWidth || img.height < tq::kImageHeight) {
    std::fprintf(stderr, "window_probe: %s is not a PPM of at least 640 x 400\n", path);
    return 2;
  }
  print_page(read_page(img), stdout);
  return 0;
}

int decode_window(const char* id) {
  Display* d = XOpenDisplay(nullptr);
  if (!d) return 2;
  quiet_x_errors(d);
  Image img;
  bool read = false;
  {
    Grabber grabber(d);
    read = capture(grabber, std::strtoul(id, nullptr, 0), img);
  }
  XCloseDisplay(d);
  if (!read) {
    std::fprintf(stderr, "window_probe: cannot capture window %s\n", id);
    return 2;
  }
  print_page(read_page(img), stdout);
  return 0;
}

// Whether the display offers the window's mode (as FreeGLUT asks for
// double-buffered RGBA with depth and multisampling: a window's frame
// buffer with at least one bit of each colour, of depth, and 4 samples):
// prints "yes" or "no".
int offers_mode() {
  Display* d = XOpenDisplay(nullptr);
  if (!d) return 2;
  const int attributes[] = {GLX_DRAWABLE_TYPE, GLX_WINDOW_BIT, GLX_RENDER_TYPE, GLX_RGBA_BIT, GLX_RED_SIZE, 1,
                            GLX_GREEN_SIZE, 1, GLX_BLUE_SIZE, 1, GLX_DOUBLEBUFFER, True, GLX_DEPTH_SIZE, 1,
                            GLX_SAMPLE_BUFFERS, 1, GLX_SAMPLES, 4, None};
  int count = 0;
  GLXFBConfig* configs = glXChooseFBConfig(d, DefaultScreen(d), attributes, &count);
  std::printf("%s\n", configs && count > 0 ? "yes" : "no");
  if (configs) XFree(configs);
  XCloseDisplay(d);
  return 0;
}

// ---- measurements for bench/window_bench.sh ----------------------------------

std::int64_t realtime_ns() {
  timespec t{};
  clock_gettime(CLOCK_REALTIME, &t);
  return t.tv_sec * 1000000000LL + t.tv_nsec;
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

// Prints the milliseconds from START_NS (CLOCK_REALTIME) until the window
// NAME shows more than one colour.
int first_frame(const char* name, const char* start_ns) {
  Display* d = XOpenDisplay(nullptr);
  if (!d) return 2;
  quiet_x_errors(d);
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

// Types COUNT keys "x" (or KEYSYM) into the window NAME (through the XTEST
// extension, as a real keyboard would) and prints, for each, the
// milliseconds until the window's picture changes.
int latency(const char* name, int count, const char* keysym = "x") {
  Display* d = XOpenDisplay(nullptr);
  if (!d) return 2;
  quiet_x_errors(d);
  Window w = find_window(d, name);
  if (!w) return 1;
  XSetInputFocus(d, w, RevertToParent, CurrentTime);
  for (int i = 0; i < count; ++i) {
    usleep(200000);
    std::vector<char> before = pixels(d, w);
    const std::int64_t t0 = realtime_ns();
    if (!press(d, keysym)) {
      std::fprintf(stderr, "window_probe: no key for %s\n", keysym);
      return 2;
    }
    bool changed = false;
    while (!changed && realtime_ns() - t0 < 2000000000LL) {
      changed = pixels(d, w) != before;
      if (!changed) usleep(1000);  // leave the X server time to work
    }
    std::printf("%.1f\n", changed ? static_cast<double>(realtime_ns() - t0) / 1e6 : -1.0);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "demo") {
    tq::observe_key_downs(note_key_down);
    return tq::run_host(argc, argv, desktop_demo);
  }
  if (mode == "game" && argc > 2) {
    // The real game, with every key-down written to the file named (one
    // line each: the steady clock's milliseconds, the driver's clock).
    g_log_fd = open(argv[2], O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (g_log_fd < 0) {
      std::perror(argv[2]);
      return 2;
    }
    tq::observe_key_downs(note_key_down);
    int game_argc = 1;
    return tq::run_host(game_argc, argv, [](tq::Platform& io) {
      tq::Game game{tq::State{}, io};
      tq::run_game(game, tq::Screen::Title);
    });
  }
  if (mode == "offers-mode") return offers_mode();
  if (mode == "drive" && argc > 2) return tq::window_test::drive(argv[2]);
  if (mode == "decode" && argc > 2) return decode_file(argv[2]);
  if (mode == "read" && argc > 2) return decode_window(argv[2]);
  if (mode == "first-frame" && argc > 3) return first_frame(argv[2], argv[3]);
  if (mode == "latency" && argc > 4) return latency(argv[2], std::atoi(argv[3]), argv[4]);
  if (mode == "latency" && argc > 3) return latency(argv[2], std::atoi(argv[3]));
  std::fprintf(stderr, "usage: window_probe demo | game KEY_LOG | offers-mode | drive PAGE_FILE | decode FILE.ppm | read WINDOW"
                       " | first-frame NAME START_NS | latency NAME COUNT [KEYSYM]\n");
  return 2;
}
