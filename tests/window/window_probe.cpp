// The window tests' helper program.
//
//   window_probe demo           runs the real platform (window, keys, error box)
//                               under a small script of known texts and colours
//   window_probe drive FILE     the window tests' driver (see driver.cpp)
//   window_probe decode FILE    reads a screenshot of the window (binary PPM)
//                               back into the page, cell by cell
//   window_probe read WINDOW    the same, straight from the window
//   window_probe first-frame NAME START_NS, window_probe latency NAME COUNT
//                               measurements of bench/window_bench.sh;
//                               latency NAME COUNT KEYSYM types that key
//                               instead of "x" (e.g. Shift_L)
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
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

// ---- demo (probe_demo.cpp), with the desktop's watch of the keys -------------

// One 3-second pause, and what the program saw of it on its own clock: how
// long it lasted, and when a key went down during it. A second thread
// watches the key-press signal meanwhile; it counts only a key that is
// still to be seen when the pause is over (one that came before the pause
// began was cleared by it).
std::string timed_pause(tq::Platform& io) {
  tq::Console& console = io.console();
  console.clear_key_signal();  // an earlier key is not this pause's
  const std::int64_t start = io.backend().now_ms();
  std::atomic<bool> over{false};
  std::int64_t key_at = -1;
  std::thread watch([&] {
    bool was = false;
    for (bool last = false; !last;) {
      last = over.load();  // one more look once the pause is over
      const bool set = console.key_signal();
      if (set && !was) key_at = io.backend().now_ms() - start;
      was = set;
      if (!last) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  io.pause(3);
  const std::int64_t lasted = io.backend().now_ms() - start;
  over = true;
  watch.join();
  std::string report = "paused " + std::to_string(lasted) + " ms, ";
  if (console.key_signal() && key_at >= 0) return report + "key at " + std::to_string(key_at) + " ms";
  return report + "no key";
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
  if (mode == "demo") return tq::run_host(argc, argv, [](tq::Platform& io) { demo(io, timed_pause); });
  if (mode == "drive" && argc > 2) return tq::window_test::drive(argv[2]);
  if (mode == "decode" && argc > 2) return decode_file(argv[2]);
  if (mode == "read" && argc > 2) return decode_window(argv[2]);
  if (mode == "first-frame" && argc > 3) return first_frame(argv[2], argv[3]);
  if (mode == "latency" && argc > 4) return latency(argv[2], std::atoi(argv[3]), argv[4]);
  if (mode == "latency" && argc > 3) return latency(argv[2], std::atoi(argv[3]));
  std::fprintf(stderr, "usage: window_probe demo | drive PAGE_FILE | decode FILE.ppm | read WINDOW"
                       " | first-frame NAME START_NS | latency NAME COUNT [KEYSYM]\n");
  return 2;
}
