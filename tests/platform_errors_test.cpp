/*
 * Checks that faults in console and file calls are reported through the fixture backend's recorded
 * error boxes, each holding an error number, its message and the caller's source line. Answering a
 * box decides whether the program goes on or ends with ProgramEnd.
 */
#include <gtest/gtest.h>

#include <string>

#include "io_fixture.h"
#include "support.h"

namespace tq {
namespace {

using test::Io;

TEST(ErrorBox, BadColoursShowIllegalFunctionCallWithTheCallersLine) {
  Io t;
  t.io.set_colors(14, 1);
  // Records the line of the next statement; the box must report that line in the test, not one
  // inside the I/O code.
  const unsigned line = __LINE__ + 1;
  t.io.set_colors(32);
  ASSERT_EQ(t.backend.boxes.size(), 1u);
  EXPECT_EQ(t.backend.boxes[0].number, 5);
  EXPECT_EQ(t.backend.boxes[0].message, "Illegal function call");
  EXPECT_EQ(t.backend.boxes[0].line, line);
  t.io.set_colors(3, 16);
  t.io.move_cursor(26, 1);
  t.io.move_cursor(1, 0);
  // The refused calls (background 16, row 26 and column 0) each add one box to the first.
  EXPECT_EQ(t.backend.boxes.size(), 4u);
  // After Yes the game goes on with the colours and cursor as they were.
  t.io.print({"x"});
  // 14 + 16 is foreground 14 plus background 1 times 16, which is what the first call set.
  EXPECT_EQ(t.backend.cell(1, 1), (Cell{'x', 14 + 16}));
}

TEST(ErrorBox, FileErrorsAreReportedAndTheGameGoesOn) {
  Io t;
  t.io.open_file("missing.dat", FileMode::Read, 1);
  t.io.open_file("t.dat", FileMode::Write, 1);
  t.io.write_line(1, "only");
  t.io.close_file(1);
  t.io.close_file(1);  // not open: nothing happens
  t.io.open_file("t.dat", FileMode::Read, 1);
  EXPECT_EQ(t.io.read_field(1), "only");
  const unsigned line = __LINE__ + 1;
  EXPECT_EQ(t.io.read_field(1), "");
  float kept = 7.5f;
  t.io.read_float_at(1, 4, kept);  // error 54: the variable keeps its value
  EXPECT_EQ(kept, 7.5f);
  t.io.close_file(1);
  t.io.open_file("b.dat", FileMode::Positional, 2);
  t.io.write_float_at(2, 0, 1.0f);
  t.io.open_file("../up.dat", FileMode::Write, 3);
  EXPECT_FALSE(t.io.file_exists("../up.dat"));

  // Boxes in call order: the missing file gives 53, reading past the end 62, a float read on a
  // Read-mode file 54, position 0 gives 63, and a name leaving the folder 64. The second close
  // added none.
  ASSERT_EQ(t.backend.boxes.size(), 5u);
  const int numbers[] = {53, 62, 54, 63, 64};
  for (std::size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(t.backend.boxes[i].number, numbers[i]);
    EXPECT_EQ(t.backend.boxes[i].message, error_message(numbers[i]));
  }
  EXPECT_EQ(t.backend.boxes[1].line, line);
  EXPECT_EQ(t.backend.boxes[1].message, "Input past end of file");
}

TEST(ErrorBox, AnsweringNoEndsTheProgram) {
  Io t;
  // The first box is answered Yes and the second No.
  t.backend.answer_error_boxes({true, false});
  t.io.set_colors(40);
  EXPECT_FALSE(t.io.console().end_requested());
  EXPECT_THROW(t.io.move_cursor(0, 0), ProgramEnd);
  EXPECT_TRUE(t.io.console().end_requested());
  EXPECT_EQ(t.backend.boxes.size(), 2u);
  EXPECT_THROW(t.io.clear_screen(), ProgramEnd);
}

TEST(ErrorBox, SavingThroughABatchReachesTheFolderOnlyAtTheCommit) {
  Io t;
  test::write_bytes(t.folder / "a.dat", "old\r\n");
  t.io.begin_file_batch();
  t.io.open_file("a.dat", FileMode::Write, 1);
  t.io.write_line(1, "new");
  t.io.close_file(1);
  EXPECT_EQ(test::read_bytes(t.folder / "a.dat"), "old\r\n");
  t.io.commit_file_batch();
  EXPECT_EQ(test::read_bytes(t.folder / "a.dat"), "new\r\n");
  EXPECT_TRUE(t.backend.boxes.empty());
}

}  // namespace
}  // namespace tq
