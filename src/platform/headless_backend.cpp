/*
 * Plays the backend's part from a script instead of a window and a clock. The virtual time `now_`
 * moves only in wait and sleep: wait jumps to the next scripted key and hands it to the console,
 * or to its deadline, while sleep adds the pause to `slept_ms`. The test's setup calls fill three
 * queues (keys, error box answers, forced rolls) that the overrides drain in order, falling back
 * to `default_answer` and -1 once empty. The page readers go through the console's `read_page`.
 */
#include "platform/headless_backend.h"

#include <algorithm>
#include <utility>

#include "platform/tune.h"

namespace tq {

HeadlessBackend::HeadlessBackend(std::filesystem::path folder, std::int64_t clock_base_ms)
    : folder_(std::move(folder)), clock_base_(clock_base_ms) {}

void HeadlessBackend::wait(std::int64_t until_ms) {
  if (console_.end_requested()) return;
  // Only an endless wait with nothing typed asks `on_idle`; an empty answer leaves the script
  // empty, so the next step ends the program.
  if (script_.empty() && until_ms < 0 && on_idle) type(on_idle());
  if (script_.empty()) {
    // Nothing more will be typed: an endless wait ends the program.
    if (until_ms < 0)
      console_.request_end();
    else
      now_ = std::max(now_, until_ms);
    return;
  }
  Scripted& next = script_.front();
  std::int64_t at = now_ + next.after_ms;
  // A key not yet due by the deadline stays first, its delay rebased to the deadline: now 100,
  // after_ms 50, until 120 gives at 150, so after_ms becomes 30 and now 120, and the next wait
  // delivers it at 150.
  if (until_ms >= 0 && at > until_ms) {
    next.after_ms = at - until_ms;
    now_ = std::max(now_, until_ms);
    return;
  }
  now_ = at;
  std::optional<Key> k = next.key;
  script_.pop_front();
  // A scripted entry without a key only sets the key-press signal.
  if (k)
    console_.push_key(*k);
  else
    console_.key_down();
}

void HeadlessBackend::sleep(std::int64_t ms) {
  if (ms <= 0) return;
  now_ += ms;
  slept_ms += ms;
}

bool HeadlessBackend::error_box(const ErrorReport& report) {
  boxes.push_back(report);
  if (answers_.empty()) return default_answer;
  bool a = answers_.front();
  answers_.pop_front();
  return a;
}

std::int64_t HeadlessBackend::queue_sound(std::vector<std::int16_t> stereo) {
  // The return value is the time still to play before this sound: sound_end_ 300 and now 100 give
  // 200. The length counts one frame per two samples and turns frames into milliseconds at
  // kTuneRate.
  std::int64_t queued = std::max<std::int64_t>(0, sound_end_ - now_);
  auto length = static_cast<std::int64_t>(stereo.size() / 2) * 1000 / kTuneRate;
  sound_end_ = std::max(sound_end_, now_) + length;
  sounds.push_back(std::move(stereo));
  return queued;
}

// -1 tells the caller to use the real generator; the range argument is not looked at.
int HeadlessBackend::forced_roll(int) {
  if (rolls_.empty()) return -1;
  int r = rolls_.front();
  rolls_.pop_front();
  return r;
}

void HeadlessBackend::type(std::string_view keys, std::int64_t after_ms) {
  for (char c : keys) {
    // Only the first character waits `after_ms`; the rest go down at the waits that follow, with
    // no delay.
    script_.push_back({Key{static_cast<std::uint8_t>(c), 0}, after_ms});
    after_ms = 0;
  }
}

void HeadlessBackend::type_key(Key key, std::int64_t after_ms) { script_.push_back({key, after_ms}); }

void HeadlessBackend::type_no_code(std::int64_t after_ms) { script_.push_back({std::nullopt, after_ms}); }

void HeadlessBackend::press_now(std::string_view keys) {
  for (char c : keys) console_.push_key(Key{static_cast<std::uint8_t>(c), 0});
}

void HeadlessBackend::answer_error_boxes(std::initializer_list<bool> answers) {
  answers_.insert(answers_.end(), answers.begin(), answers.end());
}

void HeadlessBackend::force_rolls(std::initializer_list<int> rolls) {
  rolls_.insert(rolls_.end(), rolls.begin(), rolls.end());
}

std::string HeadlessBackend::row(int r) {
  return console_.read_page([&](const TextPage& p) { return p.row_text(r); });
}

std::string HeadlessBackend::row_trim(int r) {
  return console_.read_page([&](const TextPage& p) { return p.row_trimmed(r); });
}

std::string HeadlessBackend::screen() {
  std::string s;
  for (int r = 1; r <= TextPage::kRows; ++r) {
    s += row_trim(r);
    if (r < TextPage::kRows) s += '\n';
  }
  return s;
}

Cell HeadlessBackend::cell(int r, int c) {
  return console_.read_page([&](const TextPage& p) { return p.at(r, c); });
}

}  // namespace tq
