#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "io_fixture.h"
#include "support.h"

namespace tq {
namespace {

using test::Io;

TEST(KeyBuffer, HoldsFifteenKeysAndDropsTheSixteenth) {
  KeyRing ring;
  for (int i = 0; i < 15; ++i) EXPECT_TRUE(ring.push(Key{static_cast<std::uint8_t>('a' + i), 0}));
  EXPECT_FALSE(ring.push(Key{'p', 0}));
  EXPECT_EQ(ring.size(), 15);
  for (int i = 0; i < 15; ++i) EXPECT_EQ(ring.pop()->ch, 'a' + i);
  EXPECT_FALSE(ring.pop().has_value());
  // The ring goes round: after emptying it holds 15 again.
  for (int i = 0; i < 20; ++i) ring.push(Key{static_cast<std::uint8_t>('0' + i), 0});
  EXPECT_EQ(ring.size(), 15);
  EXPECT_EQ(ring.pop()->ch, '0');
}

TEST(ReadKey, SixteenKeysTypedDuringALongPauseLoseTheLast) {
  Io t;
  t.backend.type("a", 100);
  t.io.pause(60);  // the first key ends the pause
  t.backend.press_now("bcdefghijklmnop");  // the other fifteen arrive at once
  std::string got;
  for (int i = 0; i < 15; ++i) got += t.io.read_key();
  EXPECT_EQ(got, "abcdefghijklmno");
  EXPECT_THROW(t.io.read_key(), ProgramEnd);  // nothing left: the headless wait ends the program
}

TEST(ReadKey, ExtendedKeysAreTwoCharacters) {
  Io t;
  t.backend.type_key(Key{0, 72});
  t.backend.type_key(Key{27, 1});
  t.backend.type("Q");
  EXPECT_EQ(t.io.read_key(), std::string("\0\x48", 2));
  EXPECT_EQ(t.io.read_key(), "\x1b");
  EXPECT_EQ(t.io.read_key(), "Q");
}

TEST(Pause, RunsItsTimeWhenNoKeyComes) {
  Io t;
  t.io.pause(3);
  EXPECT_EQ(t.backend.now_ms(), 3000);
  t.io.pause(0);
  EXPECT_EQ(t.backend.now_ms(), 3000);
}

TEST(Pause, AKeyWaitingBeforeThePauseDoesNotShortenIt) {
  Io t;
  t.backend.press_now("x");
  t.io.pause(5);
  EXPECT_EQ(t.backend.now_ms(), 5000);
  EXPECT_EQ(t.io.read_key(), "x");
}

TEST(Pause, AKeyDuringThePauseEndsItAndStaysBuffered) {
  Io t;
  t.backend.type("k", 1200);
  t.io.pause(3);
  EXPECT_EQ(t.backend.now_ms(), 1200);
  EXPECT_EQ(t.io.read_key(), "k");
}

TEST(Pause, AKeyEndsThePauseEvenWhenTheBufferIsFull) {
  Io t;
  t.backend.press_now("abcdefghijklmno");
  t.backend.type("z", 700);
  t.io.pause(10);
  EXPECT_EQ(t.backend.now_ms(), 700);
  std::string got;
  for (int i = 0; i < 15; ++i) got += t.io.read_key();
  EXPECT_EQ(got, "abcdefghijklmno");  // "z" found no room
}

TEST(Pause, WithoutSecondsWaitsForAKeyThatTheNextReadGets) {
  Io t;
  t.backend.press_now("a");  // already waiting: does not end it
  t.backend.type("b", 60000);
  t.io.pause();
  EXPECT_EQ(t.backend.now_ms(), 60000);
  EXPECT_EQ(t.io.read_key(), "a");
  EXPECT_EQ(t.io.read_key(), "b");
}

TEST(Pause, WithoutSecondsAndNothingTypedEndsTheHeadlessProgram) {
  Io t;
  EXPECT_THROW(t.io.pause(), ProgramEnd);
  EXPECT_TRUE(t.io.console().end_requested());
}

TEST(EndRequest, EveryWaitingOperationReturnsAtOnce) {
  Io t;
  t.backend.type("abc\r");
  t.backend.press_now("x");
  t.io.console().request_end();
  EXPECT_THROW(t.io.pause(5), ProgramEnd);
  EXPECT_THROW(t.io.pause(), ProgramEnd);
  EXPECT_THROW(t.io.read_key(), ProgramEnd);
  EXPECT_THROW(t.io.input_text("name"), ProgramEnd);
  EXPECT_THROW(t.io.input_number("n"), ProgramEnd);
  EXPECT_THROW(t.io.print({"x"}), ProgramEnd);
  EXPECT_THROW(t.io.random_roll(6), ProgramEnd);
  EXPECT_EQ(t.backend.now_ms(), 0);
  EXPECT_EQ(t.backend.row_trim(1), "");
}

TEST(EndRequest, StopProgramEndsAndClosesFiles) {
  Io t;
  t.io.begin_file_batch();
  t.io.open_file("a.dat", FileMode::Write, 1);
  t.io.write_line(1, "half");
  EXPECT_THROW(t.io.stop_program(), ProgramEnd);
  EXPECT_TRUE(t.io.console().end_requested());
  t.io.close_all_files();
  // The batch never reached the folder.
  EXPECT_TRUE(std::filesystem::is_empty(t.folder.path()));
}

// ---- keys without a code ------------------------------------------------------
// The key-press signal is set every time a key goes down, whether or not
// the key found room in the key buffer. Shift, Ctrl, Alt,
// Caps Lock and characters without a code page 437 shape go down too; they
// give no key.

TEST(KeyWithoutCode, SetsTheSignalAndBuffersNothing) {
  Console c;
  c.clear_key_signal();
  c.key_down();
  EXPECT_TRUE(c.key_signal());
  EXPECT_FALSE(c.key_waiting());
  EXPECT_FALSE(c.take_key().has_value());
}

TEST(KeyWithoutCode, WakesAWaiter) {
  Console c;
  c.key_down();
  const auto start = std::chrono::steady_clock::now();
  c.wait_for_event(std::chrono::seconds(10));  // the key already went down: at once
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

TEST(KeyWithoutCode, ABufferedCodeDoesNotSetTheSignalAgain) {
  // A keyboard side that reports the key going down first, then its code:
  // the one key sets the signal once, so it cannot end a second pause.
  Console c;
  c.key_down();
  c.clear_key_signal();  // a pause begins after the key went down
  c.buffer_key(Key{'x', 0});
  EXPECT_FALSE(c.key_signal());
  EXPECT_EQ(c.take_key()->ch, 'x');
}

TEST(KeyWithoutCode, EndsATimedPause) {
  Io t;
  t.backend.type_no_code(500);
  t.io.pause(3);
  EXPECT_EQ(t.backend.now_ms(), 500);
  EXPECT_FALSE(t.io.console().key_waiting());
}

TEST(KeyWithoutCode, EndsAPauseWithoutSeconds) {
  Io t;
  t.backend.type_no_code(42000);
  t.io.pause();
  EXPECT_EQ(t.backend.now_ms(), 42000);
  EXPECT_FALSE(t.io.console().key_waiting());
}

TEST(KeyWithoutCode, EndsAPauseWhenTheBufferIsFull) {
  Io t;
  t.backend.press_now("abcdefghijklmno");
  t.backend.type_no_code(700);
  t.io.pause(10);
  EXPECT_EQ(t.backend.now_ms(), 700);
  std::string got;
  for (int i = 0; i < 15; ++i) got += t.io.read_key();
  EXPECT_EQ(got, "abcdefghijklmno");
}

TEST(KeyWithoutCode, GoingDownBeforeThePauseDoesNotShortenIt) {
  Io t;
  t.io.console().key_down();
  t.io.pause(5);
  EXPECT_EQ(t.backend.now_ms(), 5000);
}

TEST(KeyWithoutCode, GivesNothingToReadKeyOrLineInput) {
  Io t;
  t.backend.type("a");
  t.backend.type_no_code();
  t.backend.type("b");
  std::string got;
  for (int i = 0; i < 3; ++i) got += t.io.read_key();  // the key without a code reads as ""
  EXPECT_EQ(got, "ab");
  EXPECT_TRUE(t.backend.script_done());

  Io u;
  u.backend.type("Ad");
  u.backend.type_no_code();
  u.backend.type("a");
  u.backend.type_no_code();
  u.backend.type("\r");
  EXPECT_EQ(u.io.input_text("name"), "Ada");
  EXPECT_EQ(u.backend.row_trim(1), "name? Ada");
}

// The game's "enter a spell type first!" pause (main-screen key 2 before a
// spell type is chosen): Shift at 0.5 s ends it and changes nothing else:
// no key waits, the page and the records stay, the main screen comes next.
TEST(KeyWithoutCode, EndsTheGamesThreeSecondPauseAndChangesNothingElse) {
  test::Session s;
  s.backend.type("Bob\r");
  EXPECT_EQ(s.step(Screen::Title), Screen::Main);
  // First without a key: the pause runs its 3 seconds.
  s.backend.type("2");
  EXPECT_EQ(s.step(Screen::Main), Screen::Main);
  const std::int64_t before = s.backend.now_ms();
  EXPECT_EQ(before, 3000);
  const std::string page = s.screen();
  EXPECT_EQ(s.row(20), "enter a spell type first!");
  const State state = s.s();
  // Then Shift goes down at 0.5 s.
  s.backend.type("2");
  s.backend.type_no_code(500);
  EXPECT_EQ(s.step(Screen::Main), Screen::Main);
  EXPECT_EQ(s.backend.now_ms(), before + 500);
  EXPECT_EQ(s.screen(), page);
  EXPECT_FALSE(s.io.console().key_waiting());
  EXPECT_EQ(s.s().spell_draft.type_code, state.spell_draft.type_code);
  EXPECT_EQ(s.s().player.hp, state.player.hp);
  EXPECT_EQ(s.s().key, state.key);
  EXPECT_TRUE(s.backend.boxes.empty());
  s.backend.type("7");
  EXPECT_EQ(s.step(Screen::Main), Screen::Stats);
}

// Alt with a key gives code 0 and the key's scan code: Alt+7 (scan 126) and
// Alt+a (scan 30) on the main screen are ignored like every two-character
// key, without a redraw.
TEST(AltKeys, AreIgnoredByTheMainScreen) {
  test::Session s;
  s.s().player.store_demolished = 1;  // every draw of the main screen counts
  s.backend.type_key(Key{0, 126});
  s.backend.type_key(Key{0, 30});
  s.backend.type("5");
  EXPECT_EQ(s.step(Screen::Main), Screen::HellPortal);
  EXPECT_EQ(s.s().player.store_rebuild_count, 1);
}

}  // namespace
}  // namespace tq
