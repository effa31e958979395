#include <gtest/gtest.h>

#include <string>

#include "support.h"

namespace tq {
namespace {

struct Io {
  test::TempFolder folder;
  HeadlessBackend backend{folder.path()};
  Platform io{backend};
};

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

}  // namespace
}  // namespace tq
