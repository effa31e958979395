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

std::string key_name(const std::string& key) {
  std::string out;
  for (unsigned char c : key) out += (out.empty() ? "" : ",") + std::to_string(c);
  return out;
}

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

// Row 1: a title in yellow on blue. Row 2: "#" in each of the 16 colours
// over background (colour + 1) mod 8. Then a line input whose answer is printed,
// and a key loop: every key is printed as its codes; "e" opens a missing
// file (error 53, the error box), "p" clears the page, shows "pause" and
// pauses 3 seconds, then shows "paused" with the milliseconds it lasted and
// when a key went down during it ("d" does that twice in a row); "q" ends
// the program.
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
      for (int i = 0; i < (key == "d" ? 2 : 1); ++i) io.print({timed_pause(io)});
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
  if (mode == "demo") return tq::run_host(argc, argv, demo);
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
