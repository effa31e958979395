#include "platform/web/web_backend.h"

#include <emscripten.h>
#include <time.h>

#include <cstdio>

#include "platform/host/key_codes.h"

// The page's side of the backend lives in web/page.js (the object TQ).
EM_JS(void, tq_js_put_rows, (const std::uint8_t* rgba, int rows_mask), { TQ.putRows(rgba, rows_mask); });
EM_JS(void, tq_js_blink, (int on), { TQ.blink(on !== 0); });
EM_ASYNC_JS(void, tq_js_wait, (double ms), { await TQ.wait(ms); });
EM_JS(double, tq_js_queue_sound, (const std::int16_t* samples, int count), {
  return TQ.sound.queue(samples, count);
});

namespace tq {

namespace {

WebBackend* g_backend = nullptr;

constexpr int kBlinkHalfMs = 267;  // blinking characters: on, then off, this long each

// Milliseconds since local midnight, from the wall clock.
std::int64_t local_time_of_day_ms() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  tm local{};
  localtime_r(&now.tv_sec, &local);
  const std::int64_t seconds = local.tm_hour * 3600LL + local.tm_min * 60LL + local.tm_sec;
  return (seconds * 1000 + now.tv_nsec / 1000000) % WebBackend::kDayMs;
}

}  // namespace

WebBackend::WebBackend() : start_(emscripten_get_now()), clock_base_ms_(local_time_of_day_ms()) {
  g_backend = this;
}

std::int64_t WebBackend::now_ms() { return static_cast<std::int64_t>(emscripten_get_now() - start_); }

void WebBackend::suspend(std::int64_t ms) {
  draw();
  tq_js_wait(static_cast<double>(ms));
}

void WebBackend::wait(std::int64_t until_ms) {
  if (console_.end_requested()) return;
  // A key that went down since the last wait ends this one at once, as the
  // desktop's does: no key is lost between a look and a wait.
  if (key_events_ != seen_events_) {
    seen_events_ = key_events_;
    draw();
    return;
  }
  std::int64_t timeout = -1;
  if (until_ms >= 0) {
    timeout = until_ms - now_ms();
    if (timeout <= 0) return;
  }
  suspend(timeout);
  seen_events_ = key_events_;
}

void WebBackend::sleep(std::int64_t ms) {
  if (ms <= 0) return;
  const std::int64_t until = now_ms() + ms;
  // Keys wake the wait but do not end it; only the end request does.
  for (std::int64_t left = ms; left > 0 && !console_.end_requested(); left = until - now_ms()) suspend(left);
  seen_events_ = key_events_;
}

bool WebBackend::error_box(const ErrorReport& report) {
  ErrorBoxText text = error_box_text(report);
  std::fprintf(stderr, "%s\n", text.title.c_str());
  for (const std::string& line : text.lines) std::fprintf(stderr, "%s\n", line.c_str());
  box_ = std::move(text);
  box_answer_.reset();
  while (!box_answer_ && !console_.end_requested()) suspend(-1);
  const bool yes = box_answer_.value_or(false) && !console_.end_requested();
  box_.reset();
  box_answer_.reset();
  draw();
  return yes;
}

std::int64_t WebBackend::queue_sound(std::vector<std::int16_t> stereo) {
  const double queued = tq_js_queue_sound(stereo.data(), static_cast<int>(stereo.size()));
  return queued > 0 ? static_cast<std::int64_t>(queued) : 0;
}

void WebBackend::key_down(std::optional<Key> k, unsigned char ch) {
  if (box_) {
    // The box takes the keys for itself; none reaches the game.
    if (ch == 'y' || ch == 'Y' || ch == 13) box_answer_ = true;
    if (ch == 'n' || ch == 'N' || ch == 27) box_answer_ = false;
    return;
  }
  if (k) console_.push_key(*k);
  else console_.key_down();
  ++key_events_;
}

void WebBackend::click(int x, int y, int scale) {
  if (!box_) return;
  int row = 0, col = 0;
  if (!cell_at(PagePlace{scale > 0 ? scale : 1, 0, 0}, x, y, row, col)) return;
  switch (error_box_button_at(error_box_layout(*box_), row, col)) {
    case BoxButton::Yes: box_answer_ = true; break;
    case BoxButton::No: box_answer_ = false; break;
    case BoxButton::None: break;
  }
}

void WebBackend::request_end() { console_.request_end(); }

void WebBackend::draw() {
  RenderOptions options;
  CellGrid cells = console_.read_page([&](const TextPage& page) {
    options.cursor_row = page.row();
    options.cursor_col = page.col();
    return cells_of(page);
  });
  const bool blinks = has_blink(cells);
  if (blinks != page_blinks_) {
    page_blinks_ = blinks;
    tq_js_blink(blinks);
  }
  options.blink_on = blink_on_;
  if (box_) draw_error_box(cells, *box_);
  else options.cursor = console_.text_cursor_shown();
  if (image_.empty()) image_.resize(static_cast<std::size_t>(kImageWidth) * kImageHeight * 4);
  int mask = 0;
  for (int row = 0; row < TextPage::kRows; ++row) {
    if (drawn_once_ && !row_differs(cells, options, drawn_cells_, drawn_options_, row)) continue;
    render_text_row(cells, options, row, &image_[static_cast<std::size_t>(row) * kRowBytes]);
    mask |= 1 << row;
  }
  if (mask == 0) return;
  drawn_cells_ = cells;
  drawn_options_ = options;
  drawn_once_ = true;
  tq_js_put_rows(image_.data(), mask);
}

void WebBackend::blink_tick() {
  const bool on = (now_ms() / kBlinkHalfMs) % 2 == 0;
  if (on == blink_on_) return;
  blink_on_ = on;
  draw();
}

}  // namespace tq

// ---- called by the page (web/page.js) -----------------------------------------

namespace {

// What Ctrl does to a character, as the X keyboard gives it to the desktop
// window: the letters and @ [ \ ] ^ _ become control codes, and so on.
unsigned char with_ctrl(unsigned char c) {
  if ((c >= '@' && c < 127) || c == ' ') return static_cast<unsigned char>(c & 0x1F);
  if (c == '2') return 0;
  if (c >= '3' && c <= '7') return static_cast<unsigned char>(c - '3' + 27);
  if (c == '8') return 127;
  if (c == '/') return 31;
  return c;
}

}  // namespace

extern "C" {

// A key went down. kind 0: a key that gives nothing (a modifier, Caps Lock,
// a character beyond Latin-1, ...); 1: the character `code` (Latin-1, or
// Enter 13, Backspace 8, Tab 9, Esc 27, Delete 127); 2: the named key `code`
// (tq::NamedKey).
EMSCRIPTEN_KEEPALIVE void tq_web_key(int kind, int code, int ctrl, int alt) {
  if (!tq::g_backend) return;
  std::optional<tq::Key> k;
  unsigned char ch = 0;
  if (kind == 1 && code >= 0 && code <= 255) {
    ch = static_cast<unsigned char>(code);
    if (ctrl) ch = with_ctrl(ch);
    k = tq::key_of_char(ch, alt != 0);
  } else if (kind == 2 && code >= 0 && code < static_cast<int>(tq::kNamedKeyScans.size())) {
    k = tq::key_of_named(static_cast<tq::NamedKey>(code), alt != 0);
  }
  tq::g_backend->key_down(k, ch);
}

EMSCRIPTEN_KEEPALIVE void tq_web_click(int x, int y, int scale) {
  if (tq::g_backend) tq::g_backend->click(x, y, scale);
}

EMSCRIPTEN_KEEPALIVE void tq_web_blink_tick() {
  if (tq::g_backend) tq::g_backend->blink_tick();
}

EMSCRIPTEN_KEEPALIVE void tq_web_end() {
  if (tq::g_backend) tq::g_backend->request_end();
}

// Where the page goes in an area of `width` x `height` CSS pixels (the
// desktop window's rule): which 0 the scale, 1 the left edge, 2 the top edge.
EMSCRIPTEN_KEEPALIVE int tq_web_place(int width, int height, int which) {
  const tq::PagePlace p = tq::place_page(width, height);
  return which == 0 ? p.scale : which == 1 ? p.left : p.top;
}

}  // extern "C"
