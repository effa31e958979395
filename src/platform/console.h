// What the game's thread shares with the platform's threads: the page,
// the key buffer with its key-press signal, and the end request.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>

#include "platform/text_page.h"

namespace tq {

struct Key {
  std::uint8_t ch = 0;
  std::uint8_t scan = 0;
};

// A ring of 16 entries holding at most 15 waiting keys, oldest first.
class KeyRing {
 public:
  bool push(Key k);  // false when full (the key is dropped)
  std::optional<Key> pop();
  bool empty() const { return head_ == tail_; }
  int size() const { return (tail_ - head_ + kSlots) % kSlots; }

 private:
  static constexpr int kSlots = 16;
  Key slots_[kSlots]{};
  int head_ = 0;
  int tail_ = 0;
};

class Console {
 public:
  // Keyboard side (any thread). Every key that goes down sets the key-press
  // signal once and wakes the waiters; a key with a code also goes into the
  // key buffer (unless it is full).
  //
  // A key went down and gives `k`: buffered, and the signal set.
  void push_key(Key k);
  // A key went down that gives no key (Shift, Ctrl, Alt, Caps Lock, a
  // character without a code page 437 shape, ...): the signal is set, the
  // key buffer is untouched.
  void key_down();
  // The code of a key whose going down was already reported by key_down()
  // (a keyboard side that sees every key go down before it knows its code):
  // buffered without setting the signal a second time, so that one key
  // cannot end two pauses.
  void buffer_key(Key k);
  void request_end();

  // Game side.
  bool end_requested() const { return end_.load(std::memory_order_acquire); }
  std::optional<Key> take_key();
  bool key_waiting();
  void clear_key_signal();
  bool key_signal();

  // Blocks until a key goes down, the end is requested, or `timeout`
  // passes. Returns at once when a key went down since the last call
  // (tracked by a counter, so no wake-up is lost).
  void wait_for_event(std::chrono::milliseconds timeout);

  // The page, under the console's lock.
  template <class F>
  auto with_page(F&& f) {
    std::lock_guard lock(page_mutex_);
    ++page_version_;
    return f(page_);
  }
  template <class F>
  auto read_page(F&& f) const {
    std::lock_guard lock(page_mutex_);
    return f(page_);
  }
  TextPage snapshot() const {
    std::lock_guard lock(page_mutex_);
    return page_;
  }
  std::uint64_t page_version() const {
    std::lock_guard lock(page_mutex_);
    return page_version_;
  }
  // Text cursor shown during line input (row, column), or none.
  void set_text_cursor(bool shown);
  bool text_cursor_shown() const { return cursor_shown_.load(); }

 private:
  mutable std::mutex page_mutex_;
  TextPage page_;
  std::uint64_t page_version_ = 0;

  std::mutex key_mutex_;
  std::condition_variable key_cv_;
  KeyRing keys_;
  bool key_signal_ = false;
  std::uint64_t key_events_ = 0;
  std::uint64_t seen_events_ = 0;
  std::atomic<bool> end_{false};
  std::atomic<bool> cursor_shown_{false};
};

}  // namespace tq
