#include "platform/host/window.h"

#include <GL/glew.h>
#include <GL/freeglut.h>
#include <malloc.h>
#include <poll.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/host/key_codes.h"
#include "platform/host/render.h"

namespace tq {

namespace {

HostWindow* g_window = nullptr;
std::atomic<void (*)()> g_key_down_observer{nullptr};

constexpr int kTickMs = 32;       // the latest a changed page waits to be drawn
constexpr int kFirstFrameHoldMs = 250;  // the longest the first frame waits for the game's first screen
constexpr int kBlinkHalfMs = 267;  // blinking characters: on, then off, this long each
constexpr int kTextureWidth = 1024;  // powers of two that hold 640 x 400
constexpr int kTextureHeight = 512;

// Keys that FreeGLUT reports as special keys, and the keys they are (see
// key_codes.h for what each gives).
struct SpecialKey {
  int glut;
  NamedKey named;
};
constexpr std::array<SpecialKey, 23> kSpecialKeys{{
    {GLUT_KEY_F1, NamedKey::F1},         {GLUT_KEY_F2, NamedKey::F2},           {GLUT_KEY_F3, NamedKey::F3},
    {GLUT_KEY_F4, NamedKey::F4},         {GLUT_KEY_F5, NamedKey::F5},           {GLUT_KEY_F6, NamedKey::F6},
    {GLUT_KEY_F7, NamedKey::F7},         {GLUT_KEY_F8, NamedKey::F8},           {GLUT_KEY_F9, NamedKey::F9},
    {GLUT_KEY_F10, NamedKey::F10},       {GLUT_KEY_F11, NamedKey::F11},         {GLUT_KEY_F12, NamedKey::F12},
    {GLUT_KEY_UP, NamedKey::Up},         {GLUT_KEY_DOWN, NamedKey::Down},       {GLUT_KEY_LEFT, NamedKey::Left},
    {GLUT_KEY_RIGHT, NamedKey::Right},   {GLUT_KEY_HOME, NamedKey::Home},       {GLUT_KEY_END, NamedKey::End},
    {GLUT_KEY_PAGE_UP, NamedKey::PageUp}, {GLUT_KEY_PAGE_DOWN, NamedKey::PageDown}, {GLUT_KEY_INSERT, NamedKey::Insert},
    {GLUT_KEY_DELETE, NamedKey::Delete}, {GLUT_KEY_BEGIN, NamedKey::Begin},
}};

bool alt_held() { return (glutGetModifiers() & GLUT_ACTIVE_ALT) != 0; }

std::int64_t steady_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

[[noreturn]] void glut_error(const char* format, va_list args) {
  std::fprintf(stderr, "tamberlow: the window cannot be opened: ");
  std::vfprintf(stderr, format, args);
  std::fprintf(stderr, "\n");
  std::fflush(stderr);
  std::_Exit(1);
}

}  // namespace

void observe_key_downs(void (*observer)()) { g_key_down_observer.store(observer); }

struct WindowCallbacks {
  static void display() { g_window->display(); }
  static void key(unsigned char ch, int, int) { g_window->key(ch); }
  static void special(int k, int, int) { g_window->special(k); }
  static void mouse(int b, int s, int x, int y) { g_window->mouse(b, s, x, y); }
  static void reshape(int w, int h) { g_window->reshape(w, h); }
  static void closed() { g_window->closed(); }
  // Called by the wake-up line as FreeGLUT's connection reads a key event.
  static void key_down() {
    if (g_window) g_window->key_went_down();
  }
};

HostWindow::HostWindow(Console& console) : console_(console) {}

HostWindow::~HostWindow() {
  std::lock_guard lock(wake_mutex_);
  alive_ = false;
  wake_line_.close();
  if (g_window == this) g_window = nullptr;
}

int HostWindow::open(int& argc, char** argv) {
  g_window = this;
  glutInitErrorFunc(glut_error);
  glutInit(&argc, argv);
  glutSetOption(GLUT_ACTION_ON_WINDOW_CLOSE, GLUT_ACTION_GLUTMAINLOOP_RETURNS);
  glutInitDisplayMode(GLUT_RGBA | GLUT_DOUBLE | GLUT_DEPTH | GLUT_MULTISAMPLE);
  if (!glutGet(GLUT_DISPLAY_MODE_POSSIBLE)) {
    std::fprintf(stderr, "tamberlow: the display offers no double-buffered RGBA mode with depth and multisampling\n");
    return 1;
  }
  glutInitWindowSize(kImageWidth, kImageHeight);
  glutCreateWindow("Untitled");
  glutIgnoreKeyRepeat(0);  // a held key goes down again and again, as on the PC

  glDisable(GL_MULTISAMPLE);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_DITHER);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  // One texture of power-of-two size (OpenGL 1.1) holds the page's picture.
  glGenTextures(1, &texture_);
  glBindTexture(GL_TEXTURE_2D, texture_);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kTextureWidth, kTextureHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  glEnable(GL_TEXTURE_2D);

  glutDisplayFunc(WindowCallbacks::display);
  glutReshapeFunc(WindowCallbacks::reshape);
  glutKeyboardFunc(WindowCallbacks::key);
  glutSpecialFunc(WindowCallbacks::special);
  glutMouseFunc(WindowCallbacks::mouse);
  glutCloseFunc(WindowCallbacks::closed);
  first_frame_by_ = steady_ms() + kFirstFrameHoldMs;
  arm_timer();

  std::lock_guard lock(wake_mutex_);
  if (!wake_line_.open()) {
    std::fprintf(stderr, "tamberlow: no wake-up line for the window; the page is drawn on the timer only\n");
    can_rest_ = false;
  }
  wake_line_.set_class("tamberlow", "Tamberlow");
  keys_seen_going_down_ = wake_line_.watch_key_downs(WindowCallbacks::key_down);
  alive_ = true;
  return 0;
}

// FreeGLUT's own loop can only sleep on its display connection; this one
// also sleeps on the wake-ups and the watching connection, and keeps the
// drawing timer itself. While the game waits and all is drawn, it sleeps
// until an event comes: no timer at all.
void HostWindow::run() {
  const int x_fd = wake_line_.display_fd();
  while (!leave_ && !finished_.load()) {
    glutMainLoopEvent();  // X events, then the redisplay
    // No lock is held while the display is talked to: should the display go
    // away, its handler waits for the game's thread, which may need one.
    // The watching connection is this thread's alone.
    if (alive_ && wake_line_.window_lost()) {
      closed();
      break;
    }
    if (leave_ || finished_.load()) break;
    if (next_tick_ >= 0 && steady_ms() >= next_tick_) {
      tick();
      continue;
    }
    if (wake_line_.display_pending()) continue;
    pollfd fds[3] = {{x_fd, POLLIN, 0}, {wake_line_.wake_fd(), POLLIN, 0}, {wake_line_.watch_fd(), POLLIN, 0}};
    const int count = fds[2].fd >= 0 ? 3 : fds[1].fd >= 0 ? 2 : 1;
    const int timeout = next_tick_ < 0 ? -1 : static_cast<int>(std::max<std::int64_t>(0, next_tick_ - steady_ms()));
    poll(fds, count, timeout);
    if (wake_line_.take() && !finished_.load()) glutPostRedisplay();
  }
  {
    std::lock_guard lock(wake_mutex_);
    alive_ = false;
    wake_line_.close();
  }
  glutExit();  // the window goes away now, as at the end of FreeGLUT's own loop
}

// ---- the game's thread ------------------------------------------------------

void HostWindow::wake() {
  std::lock_guard lock(wake_mutex_);
  if (!alive_ || wake_pending_.exchange(true)) return;
  wake_line_.send();
}

void HostWindow::game_waits() {
  game_has_waited_.store(true);
  {
    std::lock_guard lock(timer_mutex_);
    game_waiting_ = true;
  }
  if (console_.page_version() != drawn_version_.load()) wake();
}

void HostWindow::game_goes_on() {
  bool stopped;
  {
    std::lock_guard lock(timer_mutex_);
    game_waiting_ = false;
    stopped = !timer_armed_;
  }
  // A key has already started the timer; after a timed wait it may rest.
  if (stopped) wake();
}

void HostWindow::finish() {
  finished_.store(true);
  wake_pending_.store(false);
  wake();
}

bool HostWindow::ask(const ErrorReport& report) {
  ErrorBoxText text = error_box_text(report);
  std::fprintf(stderr, "%s\n", text.title.c_str());
  for (const std::string& line : text.lines) std::fprintf(stderr, "%s\n", line.c_str());
  std::fflush(stderr);

  std::unique_lock lock(box_mutex_);
  box_ = std::move(text);
  box_answer_.reset();
  box_shown_.store(true);
  lock.unlock();
  wake_pending_.store(false);
  wake();
  lock.lock();
  box_cv_.wait(lock, [&] { return box_answer_.has_value() || console_.end_requested(); });
  bool yes = box_answer_.value_or(false) && !console_.end_requested();
  box_.reset();
  box_answer_.reset();
  box_shown_.store(false);
  lock.unlock();
  wake_pending_.store(false);
  wake();
  return yes;
}

void HostWindow::end_from_outside() {
  console_.request_end();
  {
    std::lock_guard lock(box_mutex_);  // the box's wait sees the end, or is woken
  }
  box_cv_.notify_all();
}

// ---- the window's thread ----------------------------------------------------

// What the first frame does not need waits until it is shown: GLEW, and the
// connection that watches the window.
void HostWindow::after_first_frame() {
  GLenum glew = glewInit();
  if (glew != GLEW_OK
#ifdef GLEW_ERROR_NO_GLX_DISPLAY
      && glew != GLEW_ERROR_NO_GLX_DISPLAY
#endif
  )
    std::fprintf(stderr, "tamberlow: GLEW: %s\n", reinterpret_cast<const char*>(glewGetErrorString(glew)));
  wake_line_.watch();  // this thread's alone, and no lock held (see run())
  // What the drawing library needed only to start (its code generation,
  // above all) goes back to the system rather than staying resident.
  malloc_trim(0);
}

void HostWindow::display() {
  wake_pending_.store(false);
  if (finished_.load()) {
    leave_ = true;
    return;
  }
  // The window opens on the game's first screen, not on the blank page
  // before it: the first frame waits (a little) for the game's first wait.
  if (!first_frame_shown_ && !game_has_waited_.load() && steady_ms() < first_frame_by_) return;
  const std::uint64_t version = console_.page_version();
  RenderOptions options;
  CellGrid cells = console_.read_page([&](const TextPage& page) {
    options.cursor_row = page.row();
    options.cursor_col = page.col();
    return cells_of(page);
  });
  page_blinks_ = has_blink(cells);
  options.blink_on = blink_on_;
  {
    std::lock_guard lock(box_mutex_);
    box_drawn_ = box_.has_value();
    if (box_) draw_error_box(cells, *box_);
    else options.cursor = console_.text_cursor_shown();
  }
  // Only the text rows that look different from the last frame are drawn
  // anew, one at a time, into the texture; the window always gets the whole
  // picture.
  bool changed = false;
  for (int row = 0; row < TextPage::kRows; ++row) {
    if (first_frame_shown_ && !row_differs(cells, options, drawn_cells_, drawn_options_, row)) continue;
    if (row_image_.empty()) row_image_.resize(kRowBytes);
    render_text_row(cells, options, row, row_image_.data());
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, row * kCellHeight, kImageWidth, kCellHeight, GL_RGBA, GL_UNSIGNED_BYTE,
                    row_image_.data());
    changed = true;
  }
  if (changed) {
    drawn_cells_ = cells;
    drawn_options_ = options;
  }

  // The picture at the largest whole scale that fits, centred, black
  // around it; sampled nearest, so every pixel of it is a square of
  // scale x scale window pixels.
  const PagePlace place = place_page(width_, height_);
  glViewport(0, 0, width_, height_);
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0, width_, height_, 0, -1, 1);  // window pixels, the top row first
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  const float u = static_cast<float>(kImageWidth) / kTextureWidth;
  const float v = static_cast<float>(kImageHeight) / kTextureHeight;
  const float x0 = static_cast<float>(place.left), y0 = static_cast<float>(place.top);
  const float x1 = x0 + static_cast<float>(kImageWidth * place.scale);
  const float y1 = y0 + static_cast<float>(kImageHeight * place.scale);
  glBegin(GL_QUADS);  // the picture's first row at the top
  glTexCoord2f(0, 0);
  glVertex2f(x0, y0);
  glTexCoord2f(u, 0);
  glVertex2f(x1, y0);
  glTexCoord2f(u, v);
  glVertex2f(x1, y1);
  glTexCoord2f(0, v);
  glVertex2f(x0, y1);
  glEnd();
  glutSwapBuffers();
  drawn_version_.store(version);
  arm_timer();
  if (!first_frame_shown_) {
    first_frame_shown_ = true;
    after_first_frame();
  }
}

void HostWindow::tick() {
  bool redraw = console_.page_version() != drawn_version_.load();
  if (page_blinks_) {
    bool on = (steady_ms() / kBlinkHalfMs) % 2 == 0;
    if (on != blink_on_) {
      blink_on_ = on;
      redraw = true;
    }
  }
  {
    std::lock_guard lock(box_mutex_);
    if (box_.has_value() != box_drawn_) redraw = true;
  }
  if (redraw) glutPostRedisplay();
  std::lock_guard lock(timer_mutex_);
  if (game_waiting_ && !redraw && !page_blinks_ && can_rest_) {
    // All drawn and the game waits: rest until woken.
    timer_armed_ = false;
    next_tick_ = -1;
    return;
  }
  next_tick_ = steady_ms() + kTickMs;
}

void HostWindow::arm_timer() {
  std::lock_guard lock(timer_mutex_);
  if (timer_armed_) return;
  timer_armed_ = true;
  next_tick_ = steady_ms() + kTickMs;
}

void HostWindow::reshape(int w, int h) {
  width_ = w > 0 ? w : 1;
  height_ = h > 0 ? h : 1;
  glutPostRedisplay();
}

void HostWindow::answer(bool yes) {
  {
    std::lock_guard lock(box_mutex_);
    if (!box_ || box_answer_) return;
    box_answer_ = yes;
  }
  box_cv_.notify_all();
}

// As FreeGLUT's connection reads a key event (see WakeLine): the key went
// down. While the error box is shown, the keys are the box's.
void HostWindow::key_went_down() {
  if (box_shown_.load()) return;
  arm_timer();  // before the game's thread wakes to the key
  report_key_down(std::nullopt);
}

void HostWindow::report_key_down(std::optional<Key> k) {
  if (void (*observer)() = g_key_down_observer.load()) observer();
  if (k)
    console_.push_key(*k);
  else
    console_.key_down();
}

void HostWindow::deliver(std::optional<Key> k) {
  if (keys_seen_going_down_) {
    // The key's going down is already reported: only its code follows.
    if (k) console_.buffer_key(*k);
    return;
  }
  arm_timer();
  report_key_down(k);
}

void HostWindow::key(unsigned char ch) {
  bool box_shown;
  {
    std::lock_guard lock(box_mutex_);
    box_shown = box_.has_value();
  }
  if (box_shown) {
    // The box takes the keys for itself; none reaches the game.
    if (ch == 'y' || ch == 'Y' || ch == 13) answer(true);
    if (ch == 'n' || ch == 'N' || ch == 27) answer(false);
    return;
  }
  deliver(key_of_char(ch, alt_held()));
}

void HostWindow::special(int glut_key) {
  {
    std::lock_guard lock(box_mutex_);
    if (box_) return;
  }
  const bool alt = alt_held();
  for (const SpecialKey& s : kSpecialKeys) {
    if (s.glut == glut_key) {
      deliver(key_of_named(s.named, alt));
      return;
    }
  }
  deliver(std::nullopt);  // Shift, Ctrl, Alt, Num Lock, ...: no key
}

void HostWindow::mouse(int button, int state, int x, int y) {
  if (button != GLUT_LEFT_BUTTON || state != GLUT_UP) return;
  std::optional<ErrorBoxLayout> layout;
  {
    std::lock_guard lock(box_mutex_);
    if (box_) layout = error_box_layout(*box_);
  }
  if (!layout) return;
  int row = 0, col = 0;
  if (!cell_at(place_page(width_, height_), x, y, row, col)) return;
  switch (error_box_button_at(*layout, row, col)) {
    case BoxButton::Yes: answer(true); break;
    case BoxButton::No: answer(false); break;
    case BoxButton::None: break;
  }
}

void HostWindow::closed() {
  // The close button: the same end as stop_program. The window goes away
  // now; the game stops at its next platform operation.
  leave_ = true;
  {
    std::lock_guard lock(wake_mutex_);
    alive_ = false;
  }
  console_.request_end();
  {
    std::lock_guard lock(box_mutex_);
  }
  box_cv_.notify_all();
}

}  // namespace tq
