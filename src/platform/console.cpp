/*
 * Keyboard threads buffer keys and set the key-press signal under key_mutex_, counting each event
 * in key_events_ and waking waiters; the game thread takes keys, clears the signal, and sleeps
 * until the count passes what it last saw or the end is requested.
 */
#include "platform/console.h"

namespace tq {

bool KeyRing::push(Key k) {
  // One slot stays empty so head_ == tail_ means empty: with tail_ 15 and head_ 0, next is 0 and
  // the key is refused.
  int next = (tail_ + 1) % kSlots;
  if (next == head_) return false;
  slots_[tail_] = k;
  tail_ = next;
  return true;
}

std::optional<Key> KeyRing::pop() {
  if (empty()) return std::nullopt;
  Key k = slots_[head_];
  head_ = (head_ + 1) % kSlots;
  return k;
}

void Console::push_key(Key k) {
  {
    std::lock_guard lock(key_mutex_);
    keys_.push(k);
    key_signal_ = true;
    ++key_events_;
  }
  key_cv_.notify_all();
}

void Console::key_down() {
  {
    std::lock_guard lock(key_mutex_);
    key_signal_ = true;
    ++key_events_;
  }
  key_cv_.notify_all();
}

void Console::buffer_key(Key k) {
  {
    std::lock_guard lock(key_mutex_);
    keys_.push(k);
    ++key_events_;
  }
  key_cv_.notify_all();
}

void Console::request_end() {
  {
    std::lock_guard lock(key_mutex_);
    // Stored under the lock so that a waiter between its check and its sleep cannot miss it.
    end_.store(true, std::memory_order_release);
  }
  key_cv_.notify_all();
}

std::optional<Key> Console::take_key() {
  std::lock_guard lock(key_mutex_);
  return keys_.pop();
}

bool Console::key_waiting() {
  std::lock_guard lock(key_mutex_);
  return !keys_.empty();
}

void Console::clear_key_signal() {
  std::lock_guard lock(key_mutex_);
  key_signal_ = false;
}

bool Console::key_signal() {
  std::lock_guard lock(key_mutex_);
  return key_signal_;
}

void Console::wait_for_event(std::chrono::milliseconds timeout) {
  std::unique_lock lock(key_mutex_);
  key_cv_.wait_for(lock, timeout, [&] { return key_events_ != seen_events_ || end_.load(); });
  seen_events_ = key_events_;
}

void Console::set_text_cursor(bool shown) {
  cursor_shown_.store(shown);
  std::lock_guard lock(page_mutex_);
  ++page_version_;
}

}  // namespace tq
