/*
 * Carries out each game operation by first checking for an end request, then handing the work to
 * the console's text page, the backend's waits, clock and sound, the random generator or the file
 * table. Any nonzero error number those return is turned into the error box through raise. After a
 * No, or when an end was requested, the operation throws ProgramEnd. Line input keeps a copy of
 * the page taken just after the prompt and redraws from it whenever the answer loses a character,
 * so the page shows the prompt and the answer as it stands.
 */
#include "platform/platform.h"

#include <algorithm>
#include <cmath>

#include "platform/line_answer.h"
#include "platform/number_text.h"
#include "platform/tune.h"

namespace tq {

std::string printed(float x) { return number_text(x) + " "; }

Platform::Platform(Backend& backend) : backend_(backend), files_(backend.folder()) {
  // The file table is handed the console's end request as its stop check.
  files_.set_stop_check([this] { return console().end_requested(); });
}

Platform::~Platform() { files_.close_all(); }

void Platform::check_end() {
  if (console().end_requested()) throw ProgramEnd{};
}

void Platform::raise(int number, Loc loc) {
  // The end is checked before the box is shown and again after a Yes, since an end may be asked
  // for while the box is open.
  check_end();
  bool yes = backend_.error_box(ErrorReport{number, std::string(error_message(number)), loc.line()});
  if (!yes) stop_program();
  check_end();
}

void Platform::stop_program() {
  console().request_end();
  throw ProgramEnd{};
}

// ---- text page -------------------------------------------------------------

void Platform::clear_screen(Loc) {
  check_end();
  console().with_page([](TextPage& p) { p.clear(); });
}

void Platform::set_colors(int fg, Loc loc) {
  check_end();
  if (!console().with_page([&](TextPage& p) { return p.set_colors(fg); })) raise(err::kIllegalFunctionCall, loc);
}

void Platform::set_colors(int fg, int bg, Loc loc) {
  check_end();
  if (!console().with_page([&](TextPage& p) { return p.set_colors(fg, bg); }))
    raise(err::kIllegalFunctionCall, loc);
}

void Platform::move_cursor(int row, int col, Loc loc) {
  check_end();
  if (!console().with_page([&](TextPage& p) { return p.move_cursor(row, col); }))
    raise(err::kIllegalFunctionCall, loc);
}

void Platform::print(std::initializer_list<std::string_view> items, Loc) {
  check_end();
  console().with_page([&](TextPage& p) { p.print(items); });
}

// ---- keys and pauses -------------------------------------------------------

namespace {

std::string key_text(Key k) {
  // A key with a character, or with neither character nor scan code, gives one byte. One with only
  // a scan code gives two bytes, a NUL and then the scan code: scan 72 with ch 0 gives "\0"
  // followed by byte 72.
  if (k.ch != 0 || k.scan == 0) return std::string(1, static_cast<char>(k.ch));
  return std::string{'\0', static_cast<char>(k.scan)};
}

}  // namespace

std::string Platform::read_key(Loc) {
  check_end();
  auto k = console().take_key();
  if (!k) {
    // Nothing waits: sleep until a key goes down (or the end), then look again.
    backend_.wait(-1);
    check_end();
    k = console().take_key();
  }
  // After a single wait there may still be no key, for example when the wait ended for another
  // reason; the result is then empty rather than a second wait.
  return k ? key_text(*k) : std::string();
}

std::string Platform::input_text(std::string_view prompt, Loc loc) { return input_line(prompt, false, loc); }

float Platform::input_number(std::string_view prompt, Loc loc) {
  std::string answer = input_line(prompt, true, loc);
  // Only acceptable answers are kept while typing, so the value is normally present; the 0 covers
  // the rest.
  return number_answer_value(answer).value_or(0.0f);
}

std::string Platform::input_line(std::string_view prompt, bool number, Loc) {
  check_end();
  std::string start(prompt);
  start += "? ";
  // The copy is taken after the prompt is written, so a redraw restores the prompt and its "? "
  // before writing the answer again.
  TextPage snapshot = console().with_page([&](TextPage& p) {
    p.write_item(start);
    return p;
  });
  // The cursor is hidden again when this object goes out of scope, including when ProgramEnd is
  // thrown out of the loop.
  struct CursorShown {
    Console& c;
    explicit CursorShown(Console& con) : c(con) { c.set_text_cursor(true); }
    ~CursorShown() { c.set_text_cursor(false); }
  } cursor(console());

  std::string answer;
  auto acceptable = [&] { return number ? number_answer_value(answer).has_value() : text_answer_ok(answer); };
  auto redraw = [&] {
    console().with_page([&](TextPage& p) {
      p = snapshot;
      p.write_item(answer);
    });
  };
  // Answers stop at 255 characters. A character is echoed first, then taken back with a redraw if
  // the answer stops being acceptable: a comma typed after the text "ab" appears and is then
  // removed.
  auto append = [&](char c) {
    if (answer.size() >= 255) return;
    answer += c;
    console().with_page([&](TextPage& p) { p.write_item(std::string_view(&c, 1)); });
    if (!acceptable()) {
      answer.pop_back();
      redraw();
    }
  };

  for (;;) {
    check_end();
    auto k = console().take_key();
    if (!k) {
      backend_.wait(-1);
      continue;
    }
    if (k->ch == 0 && k->scan != 0) continue;  // arrows, function keys
    std::uint8_t c = k->ch;
    if (c == 13) break;
    if (c == 8) {
      if (!answer.empty()) {
        answer.pop_back();
        redraw();
      }
    } else if (c == 9) {
      // Blanks up to the next multiple of 8 of the answer's length: 5 at length 3, 8 at length 8.
      // Each blank goes through append, so the length cap and the answer rules still apply.
      int blanks = 8 - static_cast<int>(answer.size() % 8);
      for (int i = 0; i < blanks; ++i) append(' ');
    } else if (c == 7) {
      backend_.sleep(250);
    } else if (c == 10 || c == 11 || c == 12 || (c >= 28 && c <= 31)) {
      // ignored
    } else {
      append(static_cast<char>(c));
    }
  }
  console().with_page([](TextPage& p) { p.end_statement(); });
  // A number answer is returned as typed; a text answer has its quotes removed.
  return number ? answer : text_answer_value(answer);
}

void Platform::pause(int seconds, Loc) {
  check_end();
  // The signal is cleared first, so only a key pressed during the pause ends it.
  console().clear_key_signal();
  const std::int64_t start = backend_.now_ms();
  const std::int64_t deadline = start + static_cast<std::int64_t>(seconds) * 1000;
  for (;;) {
    check_end();
    if (console().key_signal()) return;
    std::int64_t now = backend_.now_ms();
    // A clock that moved back past the start ends the pause. With 3 seconds from 1000 ms the
    // deadline is 4000 ms; 0 or fewer seconds return at once.
    if (now < start || now >= deadline) return;
    backend_.wait(deadline);
  }
}

void Platform::pause(Loc) {
  check_end();
  console().clear_key_signal();
  for (;;) {
    check_end();
    if (console().key_signal()) return;
    backend_.wait(-1);
  }
}

// ---- clock and random numbers ----------------------------------------------

float Platform::clock_seconds() { return clock_seconds_from_ms(backend_.clock_ms()); }

float Platform::random_roll(int n) {
  check_end();
  int forced = backend_.forced_roll(n);
  // A forced roll that is 0 or more is returned as it stands; a negative one falls through to the
  // generator.
  if (forced >= 0) return static_cast<float>(forced);
  return random_.roll(clock_seconds(), n);
}

// ---- files -----------------------------------------------------------------

void Platform::open_file(const std::string& name, FileMode mode, int number, Loc loc) {
  check_end();
  if (int e = files_.open(name, mode, number)) raise(e, loc);
}

void Platform::close_file(int number, Loc loc) {
  check_end();
  if (int e = files_.close(number)) raise(e, loc);
}

void Platform::write_line(int number, std::string_view text, Loc loc) {
  check_end();
  if (int e = files_.write_line(number, text)) raise(e, loc);
}

std::string Platform::read_field(int number, Loc loc) {
  check_end();
  std::string out;
  if (int e = files_.read_field(number, out)) raise(e, loc);
  return out;
}

void Platform::read_float_at(int number, std::int64_t position, float& variable, Loc loc) {
  check_end();
  float v = 0;
  if (int e = files_.read_float_at(number, position, v)) {
    raise(e, loc);
    return;  // the variable keeps its value
  }
  variable = v;
}

void Platform::write_float_at(int number, std::int64_t position, float value, Loc loc) {
  check_end();
  if (int e = files_.write_float_at(number, position, value)) raise(e, loc);
}

bool Platform::file_exists(const std::string& name, Loc) {
  check_end();
  return files_.exists(name);
}

void Platform::file_pair(const std::string& a, const std::string& b) {
  check_end();
  files_.pair(a, b);
}

void Platform::begin_file_batch() {
  check_end();
  files_.begin_batch();
}

void Platform::commit_file_batch(Loc loc) {
  check_end();
  if (int e = files_.commit_batch()) raise(e, loc);
}

void Platform::close_all_files() { files_.close_all(); }

// ---- tunes -----------------------------------------------------------------

void Platform::play_notes(std::string_view notes, Loc) {
  check_end();
  Tune tune = build_tune(notes);
  const double length_ms = tune.length_ms();
  const std::int64_t queued_ms = backend_.queue_sound(std::move(tune.samples));
  // Each length is cut to 95% less 250 ms, never below 0. A 2000 ms tune with 400 ms already
  // queued sleeps 1650 + 130 = 1780 ms.
  auto wait_for = [](double ms) { return std::max(0.0, 0.95 * ms - 250.0); };
  backend_.sleep(static_cast<std::int64_t>(std::llround(wait_for(length_ms) + wait_for(static_cast<double>(queued_ms)))));
  check_end();
}

}  // namespace tq
