// A backend without window or sound: keys come from a script, time is a
// virtual clock that jumps over pauses, error boxes are answered from a
// list, and the page is read back as text and attributes.
#pragma once

#include <deque>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/backend.h"

namespace tq {

class HeadlessBackend : public Backend {
 public:
  // `clock_base_ms`: the local time of day when the virtual clock starts.
  explicit HeadlessBackend(std::filesystem::path folder, std::int64_t clock_base_ms = 12LL * 3600 * 1000);

  Console& console() override { return console_; }
  std::filesystem::path folder() override { return folder_; }
  std::int64_t now_ms() override { return now_; }
  // Every reading of the game's clock moves it on by a millisecond, as the
  // work between two readings would on a real machine; without that a retry
  // loop of random draws could see the same 256 results for ever.
  std::int64_t clock_ms() override { return (clock_base_ + now_ + clock_reads_++) % 86400000; }
  void wait(std::int64_t until_ms) override;
  void sleep(std::int64_t ms) override;
  bool error_box(const ErrorReport& report) override;
  std::int64_t queue_sound(std::vector<std::int16_t> stereo) override;
  int forced_roll(int n) override;

  // ---- the script ----
  // Keys typed one by one: each goes down when the game next waits, after
  // `after_ms` of virtual time counted from the start of that wait.
  void type(std::string_view keys, std::int64_t after_ms = 0);
  void type_key(Key key, std::int64_t after_ms = 0);
  // A key that goes down without giving a key (Shift, Ctrl, Caps Lock, a
  // character without a code page 437 shape): it sets the key-press signal
  // and puts nothing in the key buffer.
  void type_no_code(std::int64_t after_ms = 0);
  // Keys put straight into the key buffer, as if typed a moment ago.
  void press_now(std::string_view keys);
  // Answers for the coming error boxes (true = Yes); then `default_answer`.
  void answer_error_boxes(std::initializer_list<bool> answers);
  bool default_answer = true;
  // Results for the coming random rolls, in order; then the real generator.
  void force_rolls(std::initializer_list<int> rolls);
  bool script_done() const { return script_.empty(); }
  // When set, an endless wait with nothing left to type asks this for the
  // next keys instead of ending the program (an empty answer ends it).
  std::function<std::string()> on_idle;

  // ---- what happened ----
  std::vector<ErrorReport> boxes;
  std::vector<std::vector<std::int16_t>> sounds;
  std::int64_t slept_ms = 0;  // virtual time spent in waits that keys do not end

  // ---- the page ----
  std::string row(int r);        // the 80 characters of row r
  std::string row_trim(int r);   // without trailing blanks
  std::string screen();          // rows 1-25 trimmed, joined by newlines
  Cell cell(int r, int c);

 private:
  struct Scripted {
    std::optional<Key> key;  // none: a key without a code
    std::int64_t after_ms;
  };
  std::filesystem::path folder_;
  std::int64_t clock_base_;
  std::int64_t now_ = 0;
  std::int64_t clock_reads_ = 0;
  std::int64_t sound_end_ = 0;
  Console console_;
  std::deque<Scripted> script_;
  std::deque<bool> answers_;
  std::deque<int> rolls_;
};

}  // namespace tq
