/*
 * Feeds keys scripted with backend.type into input_number and input_text through the Io fixture.
 * Each test checks the value returned and what the echo left on the screen rows. Cases cover
 * filtered characters, backspace, tabs, the 255-character limit, wrapping and scrolling of the
 * echo, and the headless program ending once the script runs out.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "io_fixture.h"
#include "support.h"

namespace tq {
namespace {

using test::Io;

// Drops trailing blanks to match row_trim. On an all-blank string find_last_not_of gives npos, and
// npos + 1 wraps to 0, so everything is erased.
std::string trimmed(std::string s) {
  s.erase(s.find_last_not_of(' ') + 1);
  return s;
}

struct NumberCase {
  std::string typed;
  float value;
  std::string shown;  // after the prompt
};

TEST(InputLine, NumberAnswersAsTyped) {
  // Characters the number field refuses are neither echoed nor used. "1a2" shows 12, a sign after
  // a digit or a second point is dropped, and in "1e39" the 9 is refused, leaving 1e3, which is
  // 1000.
  const std::vector<NumberCase> cases = {
      {"-1.5\r", -1.5f, "-1.5"}, {"a\r", 0.0f, ""},          {"\r", 0.0f, ""},
      {"05\r", 0.0f, "0"},       {"1a2\r", 12.0f, "12"},      {"12\b3\r", 13.0f, "13"},
      {"\b\b7\r", 7.0f, "7"},    {"1 2\r", 12.0f, "12"},      {"1\t2\r", 12.0f, "12"},
      {"&hff\r", 255.0f, "&hff"}, {"1e39\r", 1000.0f, "1e3"}, {"2E\r", 2.0f, "2E"},
      {"-\r", 0.0f, "-"},        {".\r", 0.0f, "."},          {"1..5\r", 1.5f, "1.5"},
      {"1,2\r", 12.0f, "12"},    {"1-\r", 1.0f, "1"},         {"250\r", 250.0f, "250"},
  };
  for (const NumberCase& c : cases) {
    SCOPED_TRACE("typed \"" + c.typed + "\"");
    Io t;
    t.backend.type(c.typed);
    EXPECT_EQ(t.io.input_number("how many"), c.value);
    EXPECT_EQ(t.backend.row_trim(1), trimmed("how many? " + c.shown));
    EXPECT_EQ(t.backend.row_trim(2), "");
    // Printing lands on row 2, so Enter moved the cursor to a new line.
    t.io.print({"next"});  // the line has ended
    EXPECT_EQ(t.backend.row_trim(2), "next");
  }
}

struct TextCase {
  std::string typed;
  std::string value;
  std::string shown;
};

TEST(InputLine, TextAnswersAsTyped) {
  // A tab pads to the next multiple of 8 counted from the start of the answer, not the screen. "a"
  // gets 7 blanks although the prompt is 26 characters long. A comma outside quotes is dropped,
  // and a trailing blank stays in the value though row_trim hides it.
  const std::vector<TextCase> cases = {
      {"Bob\r", "Bob", "Bob"},
      {"a,b\r", "ab", "ab"},
      {"\"ab\"\r", "ab", "\"ab\""},
      {"\"a,b\"c\r", "a,b", "\"a,b\""},
      {"\"x y\r", "x y", "\"x y"},
      {"a\tb\r", "a       b", "a       b"},
      {"abcdefgh\tX\r", "abcdefgh        X", "abcdefgh        X"},
      {"abc\b\bx\r", "ax", "ax"},
      {"\r", "", ""},
      {"a\n\x0b\x0c\x1c\x1d\x1e\x1f" "b\r", "ab", "ab"},
      {"\x1b\r", "\x1b", "\x1b"},
      {"Ab C \r", "Ab C ", "Ab C"},
  };
  for (const TextCase& c : cases) {
    SCOPED_TRACE("typed \"" + c.typed + "\"");
    Io t;
    t.backend.type(c.typed);
    EXPECT_EQ(t.io.input_text("enter a save player name"), c.value);
    EXPECT_EQ(t.backend.row_trim(1), trimmed("enter a save player name? " + c.shown));
  }
}

TEST(InputLine, BellPausesAndAddsNothing) {
  Io t;
  t.backend.type("x\x07y\r");
  EXPECT_EQ(t.io.input_text("n"), "xy");
  // The bell waits 250 ms on the backend's clock.
  EXPECT_EQ(t.backend.slept_ms, 250);
}

TEST(InputLine, ExtendedKeysAreIgnored) {
  Io t;
  t.backend.type("1");
  t.backend.type_key(Key{0, 75});  // left arrow
  t.backend.type("2\r");
  EXPECT_EQ(t.io.input_number("n"), 12.0f);
}

TEST(InputLine, KeysTypedBeforeItStartsAreTheFirstOfTheAnswer) {
  Io t;
  t.backend.press_now("42");
  t.backend.type("\r");
  EXPECT_EQ(t.io.input_number("n"), 42.0f);
  EXPECT_EQ(t.backend.row_trim(1), "n? 42");
}

TEST(InputLine, AtMost255Characters) {
  Io t;
  t.backend.type(std::string(300, 'x') + "\b" + "yz\r");
  std::string got = t.io.input_text("name");
  // 300 keys give 255 x. The backspace removes one, "y" refills the 255th place, and "z" is
  // dropped.
  EXPECT_EQ(got, std::string(254, 'x') + "y");
  // "name? " and 255 characters: three full rows and 21 columns, then the line end.
  EXPECT_EQ(t.backend.row_trim(1), "name? " + std::string(74, 'x'));
  EXPECT_EQ(t.backend.row_trim(2), std::string(80, 'x'));
  EXPECT_EQ(t.backend.row_trim(3), std::string(80, 'x'));
  EXPECT_EQ(t.backend.row_trim(4), std::string(20, 'x') + "y");
  t.io.print({"after"});
  EXPECT_EQ(t.backend.row_trim(5), "after");
}

TEST(InputLine, EchoWrapsAndBackspaceRewritesFromThePrompt) {
  Io t;
  t.io.print({"above"});
  // "p? " and 77 letters fill row 2, so the 78th "a", "b" and "c" go to row 3. The two backspaces
  // redraw from the prompt, leaving only that "a".
  t.backend.type(std::string(78, 'a') + "bc\b\b\r");
  EXPECT_EQ(t.io.input_text("p"), std::string(78, 'a'));
  EXPECT_EQ(t.backend.row_trim(1), "above");
  EXPECT_EQ(t.backend.row_trim(2), "p? " + std::string(77, 'a'));
  EXPECT_EQ(t.backend.row_trim(3), "a");
  EXPECT_EQ(t.backend.row_trim(4), "");
  t.io.print({"next"});
  EXPECT_EQ(t.backend.row_trim(4), "next");
}

TEST(InputLine, AnswerFillingRowEndsWithOneLineEnd) {
  Io t;
  t.backend.type(std::string(77, 'a') + "\r");
  t.io.input_text("p");  // "p? " + 77 fills the row to column 80
  t.io.print({"next"});
  EXPECT_EQ(t.backend.row_trim(2), "next");
}

TEST(InputLine, PromptIsWrittenWithoutTheFitRule) {
  Io t;
  // Column 75 leaves room for six characters, so "value?" ends in column 80 and the blank after it
  // wraps to row 4.
  t.io.move_cursor(3, 75);
  t.backend.type("9\r");
  EXPECT_EQ(t.io.input_number("value"), 9.0f);
  EXPECT_EQ(t.backend.row(3).substr(74), "value?");
  EXPECT_EQ(t.backend.row_trim(4), " 9");
}

TEST(InputLine, EchoScrollsAtTheBottom) {
  Io t;
  t.io.move_cursor(24, 1);
  t.io.print({"last"});  // scrolls: "last" now on row 23
  t.backend.type(std::string(90, 'q') + "\r");
  t.io.input_text("n");
  EXPECT_EQ(t.backend.row_trim(21), "last");
  // The 93-character line takes two rows. Its wrap and the line end each scroll once, so "last"
  // moves from row 23 to row 21.
  EXPECT_EQ(t.backend.row_trim(22), "n? " + std::string(77, 'q'));
  EXPECT_EQ(t.backend.row_trim(23), std::string(13, 'q'));
  EXPECT_EQ(t.backend.row_trim(24), "");
}

TEST(InputLine, NothingTypedEndsTheHeadlessProgram) {
  Io t;
  t.backend.type("12");
  // With no Enter the script runs out, and input_number throws ProgramEnd with the text cursor
  // hidden.
  EXPECT_THROW(t.io.input_number("n"), ProgramEnd);
  EXPECT_FALSE(t.io.console().text_cursor_shown());
}

}  // namespace
}  // namespace tq
