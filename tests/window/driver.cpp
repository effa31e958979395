// `window_probe drive`: one process that the window test scripts talk to
// over a pipe for the whole test, instead of starting a program for every
// key and every look at the page. It follows the window's pictures as the X
// server reports them changed (DAMAGE), and keeps every distinct page it
// has seen in order, so a page that stood only for a moment is still there
// to be checked after it went by.
//
// One command a line on standard input; the answer is one line that begins
// with "ok", "timeout", "gone" or "error". A page goes to the file named on
// the command line (`window_probe drive FILE`, written anew each time, as
// print_page prints it) before the answer; times are milliseconds of the
// driver's monotonic clock, the same clock as the program's on this host.
//
//   window [PID [MS]]   waits (at most MS, 60000) for the window "Untitled"
//                       (or for PID to end: "gone"), puts it at 0,0, gives it the keyboard and
//                       starts following it: "ok ID"
//   page                reads the window now: the page, "ok TIME" ("gone"
//                       when it cannot be read: never an older page)
//   look                the page the test stands at (see below), "ok TIME"
//                       (TIME: when that page was first seen)
//   next [MS]           the page after it, waiting for one at most MS (60000)
//   key SPEC...         presses keys (xdotool's names, 30 ms apart): "ok TIME"
//                       with TIME just before the first went out
//   type TEXT           types the rest of the line, 30 ms a character
//   click X Y           clicks window pixel (X, Y)
//   resize W H          resizes the window
//   placed S L T        the page drawn at scale S from (L, T), with the
//                       window's size "G|W,H" and the broken pixels "X|N";
//                       from then on the pages are followed there, and the
//                       test stands at this one
//   geometry            "ok W H"
//   class               "ok INSTANCE CLASS": the window's WM_CLASS
//   caps                "ok on" or "ok off": the Caps Lock state
//   close, destroy      asks the window to close; destroys it
//
// The page the test stands at: after "window", the first page; after a key,
// the page on screen when it went out (read just before); "next" moves on
// one page, "page" to the newest.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xdamage.h>
#include <poll.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "x_window.h"

namespace tq::window_test {

namespace {

std::int64_t now_ms() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1000LL + t.tv_nsec / 1000000;
}

// Whether the process has ended (a child not yet waited for stays as a
// zombie, which kill() still reaches).
bool ended(int pid) {
  if (kill(pid, 0) != 0) return true;
  std::FILE* f = std::fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "r");
  if (!f) return false;
  char state = 0;
  const bool read = std::fscanf(f, "%*d (%*[^)]) %c", &state) == 1;
  std::fclose(f);
  return read && state == 'Z';
}

struct Frame {
  Page page;
  std::int64_t seen_ms = 0;
};

class Driver {
 public:
  Driver(Display* d, std::string page_file) : d_(d), grabber_(d), page_file_(std::move(page_file)) { XDamageQueryExtension(d_, &damage_event_, &damage_error_); }

  int run();

 private:
  bool command(const std::string& line);
  // Writes the page (after `head` lines) to the page file.
  bool put_page(const Page& page, const std::string& head = "") {
    std::FILE* f = std::fopen(page_file_.c_str(), "w");
    if (!f) return false;
    std::fputs(head.c_str(), f);
    print_page(page, f);
    return std::fclose(f) == 0;
  }
  void answer_page(const Frame& f) {
    if (put_page(f.page)) std::printf("ok %lld\n", static_cast<long long>(f.seen_ms));
    else std::printf("error: cannot write %s\n", page_file_.c_str());
  }

  // Takes the X server's events; a changed window is read again.
  void pump();
  // Reads the window now; a page unlike the newest is kept. False when the
  // window cannot be read.
  bool read_now();
  // Keeps `page` as the newest page seen, unless it is the newest already.
  void keep(Page page);
  // Waits up to `ms` for X events (or stdin when `stdin_too`).
  void wait_events(int ms);
  bool find(int pid, int ms);
  void pause_ms(int ms);

  Display* d_;
  Grabber grabber_;
  std::string page_file_;
  int damage_event_ = 0, damage_error_ = 0;
  int scale_ = 1, left_ = 0, top_ = 0;  // where the page is read from
  Window w_ = 0;
  Damage damage_ = 0;
  bool dirty_ = false;
  std::vector<Frame> frames_;
  std::size_t at_ = 0;
  std::string input_;
};

void Driver::pump() {
  while (XPending(d_)) {
    XEvent ev;
    XNextEvent(d_, &ev);
    if (ev.type == damage_event_ + XDamageNotify) {
      dirty_ = true;
    } else if (ev.type == DestroyNotify && ev.xdestroywindow.window == w_) {
      w_ = 0;
      damage_ = 0;
    }
  }
  if (dirty_) read_now();
}

bool Driver::read_now() {
  if (!w_) return false;
  dirty_ = false;
  // Taken back first: whatever is drawn after this is reported anew.
  if (damage_) XDamageSubtract(d_, damage_, None, None);
  Image img;
  if (!capture(grabber_, w_, img, scale_, left_, top_)) return false;
  keep(read_page(img));
  return true;
}

void Driver::keep(Page page) {
  if (!frames_.empty() && frames_.back().page == page) return;
  frames_.push_back({std::move(page), now_ms()});
}

void Driver::wait_events(int ms) {
  XFlush(d_);
  pollfd fds[1] = {{ConnectionNumber(d_), POLLIN, 0}};
  if (!XPending(d_)) poll(fds, 1, ms);
  pump();
}

void Driver::pause_ms(int ms) {
  const std::int64_t until = now_ms() + ms;
  for (std::int64_t left = ms; left > 0; left = until - now_ms()) wait_events(static_cast<int>(left));
}

bool Driver::find(int pid, int ms) {
  const std::int64_t until = now_ms() + ms;
  while (now_ms() < until) {
    if (pid > 0 && ended(pid)) return false;
    if (Window w = find_window(d_, "Untitled")) {
      w_ = w;
      XSelectInput(d_, w_, StructureNotifyMask);
      damage_ = XDamageCreate(d_, w_, XDamageReportNonEmpty);
      XSetInputFocus(d_, w_, RevertToParent, CurrentTime);
      XSync(d_, False);
      frames_.clear();
      scale_ = 1, left_ = 0, top_ = 0;
      read_now();
      at_ = 0;
      return true;
    }
    usleep(20000);
  }
  return false;
}

bool Driver::command(const std::string& line) {
  std::istringstream in(line);
  std::string word;
  in >> word;
  if (word == "window") {
    int pid = 0, ms = 60000;
    in >> pid >> ms;
    if (!find(pid, ms)) {
      std::printf(pid > 0 && ended(pid) ? "gone\n" : "timeout\n");
      return true;
    }
    std::printf("ok %lu\n", w_);
    return true;
  }
  if (word == "quit") return false;
  if (!w_) {
    pump();
    std::printf("gone\n");
    return true;
  }
  if (word == "page") {
    pump();
    if (!read_now()) {
      std::printf("gone\n");
      return true;
    }
    at_ = frames_.size() - 1;
    answer_page(frames_[at_]);
  } else if (word == "look" || word == "next") {
    int ms = 60000;
    in >> ms;
    pump();
    const std::size_t want = word == "next" ? at_ + 1 : at_;
    const std::int64_t until = now_ms() + ms;
    while (frames_.size() <= want && w_ && now_ms() < until) wait_events(static_cast<int>(until - now_ms()));
    if (frames_.size() <= want) {
      std::printf(w_ ? "timeout\n" : "gone\n");
      return true;
    }
    at_ = want;
    answer_page(frames_[at_]);
  } else if (word == "key" || word == "type") {
    // The page on screen as the keys go out: all the server has drawn so
    // far is reported before this round trip ends.
    XSync(d_, False);
    pump();
    if (!frames_.empty()) at_ = frames_.size() - 1;
    const std::int64_t sent = now_ms();
    std::string rest;
    std::getline(in, rest);
    if (!rest.empty() && rest[0] == ' ') rest.erase(0, 1);
    std::vector<std::string> keys;
    if (word == "key") {
      std::istringstream names(rest);
      for (std::string k; names >> k;) keys.push_back(k);
    } else {
      for (char c : rest) keys.push_back(std::string(1, c));
    }
    for (std::size_t i = 0; i < keys.size(); ++i) {
      if (i > 0) pause_ms(30);
      const bool ok = word == "key" ? press(d_, keys[i]) : type_char(d_, static_cast<unsigned char>(keys[i][0]));
      if (!ok) {
        std::printf("error: cannot type %s\n", keys[i].c_str());
        return true;
      }
    }
    std::printf("ok %lld\n", static_cast<long long>(sent));
  } else if (word == "click") {
    int x = 0, y = 0;
    in >> x >> y;
    click(d_, w_, x, y);
    std::printf("ok\n");
  } else if (word == "resize") {
    unsigned width = 0, height = 0;
    in >> width >> height;
    XResizeWindow(d_, w_, width, height);
    XSync(d_, False);
    std::printf("ok\n");
  } else if (word == "placed") {
    int scale = 1, left = 0, top = 0;
    in >> scale >> left >> top;
    Image img;
    Placed check;
    if (scale < 1) {
      std::printf("error: scale %d\n", scale);
      return true;
    }
    pump();
    if (!w_ || !capture(grabber_, w_, img, scale, left, top, &check)) {
      std::printf("gone\n");
      return true;
    }
    const std::string head = "G|" + std::to_string(check.width) + "," + std::to_string(check.height) + "\nX|" +
                             std::to_string(check.broken) + "\n";
    Page page = read_page(img);
    if (check.broken == 0) {
      // The page stands there: follow it there from now on.
      scale_ = scale, left_ = left, top_ = top;
      keep(page);
      at_ = frames_.size() - 1;
    }
    if (put_page(page, head)) std::printf("ok\n");
    else std::printf("error: cannot write %s\n", page_file_.c_str());
  } else if (word == "geometry") {
    XWindowAttributes a;
    if (XGetWindowAttributes(d_, w_, &a)) std::printf("ok %d %d\n", a.width, a.height);
    else std::printf("gone\n");
  } else if (word == "class") {
    XClassHint hint{};
    if (XGetClassHint(d_, w_, &hint)) {
      std::printf("ok %s %s\n", hint.res_name ? hint.res_name : "", hint.res_class ? hint.res_class : "");
      if (hint.res_name) XFree(hint.res_name);
      if (hint.res_class) XFree(hint.res_class);
    } else {
      std::printf("ok\n");  // none set
    }
  } else if (word == "caps") {
    XkbStateRec state{};
    XkbGetState(d_, XkbUseCoreKbd, &state);
    std::printf("ok %s\n", state.locked_mods & LockMask ? "on" : "off");
  } else if (word == "close") {
    send_close(d_, w_);
    std::printf("ok\n");
  } else if (word == "destroy") {
    XDestroyWindow(d_, w_);
    XSync(d_, False);
    std::printf("ok\n");
  } else {
    std::printf("error: unknown command %s\n", word.c_str());
  }
  return true;
}

int Driver::run() {
  for (;;) {
    std::fflush(stdout);
    // A whole line of input, while following the window meanwhile.
    std::size_t end;
    while ((end = input_.find('\n')) == std::string::npos) {
      XFlush(d_);
      pollfd fds[2] = {{0, POLLIN, 0}, {ConnectionNumber(d_), POLLIN, 0}};
      if (!XPending(d_) && poll(fds, 2, -1) < 0) continue;
      pump();
      if (fds[0].revents & (POLLIN | POLLHUP)) {
        char buffer[4096];
        const ssize_t n = read(0, buffer, sizeof buffer);
        if (n <= 0) return 0;
        input_.append(buffer, static_cast<std::size_t>(n));
      }
    }
    const std::string line = input_.substr(0, end);
    input_.erase(0, end + 1);
    if (!command(line)) return 0;
  }
}

}  // namespace

int drive(const char* page_file) {
  Display* d = XOpenDisplay(nullptr);
  if (!d) {
    std::fprintf(stderr, "window_probe: no display\n");
    return 2;
  }
  quiet_x_errors(d);
  int a = 0, b = 0;
  if (!XDamageQueryExtension(d, &a, &b)) {
    std::fprintf(stderr, "window_probe: the display has no DAMAGE extension\n");
    return 2;
  }
  return Driver(d, page_file).run();
}

}  // namespace tq::window_test
