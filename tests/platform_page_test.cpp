#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/text_page.h"

namespace tq {
namespace {

TEST(TextPage, LineReachingColumn80IsFollowedByOneLineEnd) {
  TextPage p;
  p.print({std::string(80, 'x')});
  EXPECT_EQ(p.row(), 2);
  p.print({"next"});
  EXPECT_EQ(p.row_trimmed(2), "next");
}

TEST(TextPage, StartsBlankInGreyOnBlack) {
  TextPage p;
  EXPECT_EQ(p.row(), 1);
  EXPECT_EQ(p.col(), 1);
  for (int r : {1, 13, 25})
    for (int c : {1, 40, 80}) EXPECT_EQ(p.at(r, c), (Cell{32, 7}));
}

// The fit rule: where an item of a given length lands when the cursor stands
// in a given column of row 3.
TEST(TextPage, FitRuleMovesWholeItemsThatWouldPassColumn80) {
  struct Case {
    int col;
    int length;
    int row;  // where the item's first character lands
    int first_col;
    int rows_used;  // rows the item covers
  };
  const std::vector<Case> cases = {
      {30, 51, 3, 30, 1},   // columns 30-80: fits exactly
      {30, 52, 4, 1, 1},    // one too long: moves whole to the next row
      {80, 1, 3, 80, 1},    // the last column
      {80, 2, 4, 1, 1},
      {1, 80, 3, 1, 1},
      {1, 81, 3, 1, 2},     // too long for any row: broken at column 80
      {2, 81, 4, 1, 2},     // moved to column 1 first, then broken
      {1, 200, 3, 1, 3},
      {40, 0, 3, 40, 0},    // an empty item writes nothing
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("column " + std::to_string(c.col) + ", length " + std::to_string(c.length));
    TextPage p;
    ASSERT_TRUE(p.move_cursor(3, c.col));
    p.print({std::string(static_cast<std::size_t>(c.length), 'w')});
    if (c.length > 0) {
      EXPECT_EQ(p.at(c.row, c.first_col).ch, 'w');
      if (c.first_col > 1) {
        EXPECT_EQ(p.at(c.row, c.first_col - 1).ch, ' ');
      }
      int last_row = c.row + c.rows_used - 1;
      int filled = static_cast<int>(p.row_trimmed(c.row).size()) - (c.first_col - 1);
      for (int r = c.row + 1; r <= last_row; ++r) filled += static_cast<int>(p.row_trimmed(r).size());
      EXPECT_EQ(filled, c.length);
      EXPECT_EQ(p.row_trimmed(last_row + 1), "");
      // One line end after the statement, never an empty row.
      EXPECT_EQ(p.row(), last_row + 1);
    } else {
      EXPECT_EQ(p.row(), 4);
    }
    EXPECT_EQ(p.col(), 1);
    EXPECT_FALSE(p.pending_line_end());
  }
}

TEST(TextPage, ItemsOfOneStatementFollowEachOther) {
  TextPage p;
  p.print({"gold:", " 50 ", "G"});
  EXPECT_EQ(p.row_trimmed(1), "gold: 50 G");
  // A printed number that does not fit moves whole, its blanks with it.
  p.print({std::string(77, 'a'), " 123 "});
  EXPECT_EQ(p.row_trimmed(2), std::string(77, 'a'));
  EXPECT_EQ(p.row_trimmed(3), " 123");
  EXPECT_EQ(p.row(), 4);
}

TEST(TextPage, PendingLineEndIsMadeOnlyForAnItemWithCharacters) {
  TextPage p;
  p.print({std::string(80, 'a'), "", "b"});
  EXPECT_EQ(p.row_trimmed(1), std::string(80, 'a'));
  EXPECT_EQ(p.row_trimmed(2), "b");
  EXPECT_EQ(p.row(), 3);

  p.print({std::string(80, 'c'), ""});
  EXPECT_EQ(p.row_trimmed(3), std::string(80, 'c'));
  EXPECT_EQ(p.row(), 4);

  // Moving the cursor forgets the pending line end.
  p.write_item(std::string(80, 'd'));
  EXPECT_TRUE(p.pending_line_end());
  ASSERT_TRUE(p.move_cursor(10, 5));
  EXPECT_FALSE(p.pending_line_end());
  p.print({"e"});
  EXPECT_EQ(p.row_trimmed(10), "    e");
}

TEST(TextPage, ScrollingKeepsRow25AndBlanksRow24) {
  TextPage p;
  ASSERT_TRUE(p.move_cursor(25, 1));
  p.write_item("status line");
  ASSERT_TRUE(p.move_cursor(1, 1));
  p.clear();  // the whole page, row 25 too
  EXPECT_EQ(p.row_trimmed(25), "");

  ASSERT_TRUE(p.move_cursor(25, 1));
  p.write_item("bottom");
  ASSERT_TRUE(p.move_cursor(1, 1));
  for (int i = 1; i <= 23; ++i) p.print({"line " + std::to_string(i)});
  EXPECT_EQ(p.row_trimmed(1), "line 1");
  EXPECT_EQ(p.row_trimmed(23), "line 23");
  EXPECT_EQ(p.row(), 24);

  ASSERT_TRUE(p.set_colors(14, 1));
  p.print({"line 24"});  // its line end scrolls the page
  EXPECT_EQ(p.row_trimmed(1), "line 2");
  EXPECT_EQ(p.row_trimmed(23), "line 24");
  EXPECT_EQ(p.row_trimmed(24), "");
  EXPECT_EQ(p.at(24, 1), (Cell{32, 14 + 16}));  // the new row takes the current colours
  EXPECT_EQ(p.row_trimmed(25), "bottom");
  EXPECT_EQ(p.row(), 24);
  EXPECT_EQ(p.col(), 1);
}

TEST(TextPage, ColoursAndTheirAttributes) {
  struct Case {
    int fg;
    int bg;
    std::uint8_t attr;
  };
  const std::vector<Case> cases = {
      {15, 0, 15}, {7, 0, 7}, {4, 2, 4 + 32}, {20, 1, 4 + 16 + 128}, {31, 7, 15 + 112 + 128}, {2, 9, 2 + 16},
      {0, 15, 0 + 112},
  };
  for (const Case& c : cases) {
    TextPage p;
    ASSERT_TRUE(p.set_colors(c.fg, c.bg));
    p.print({"x"});
    EXPECT_EQ(p.at(1, 1), (Cell{'x', c.attr})) << c.fg << "," << c.bg;
    p.clear();
    EXPECT_EQ(p.at(25, 80), (Cell{32, c.attr}));
  }

  TextPage p;
  ASSERT_TRUE(p.set_colors(2, 3));
  ASSERT_TRUE(p.set_colors(12));  // the background stays
  EXPECT_EQ(p.attribute(), 12 + 48);
  EXPECT_FALSE(p.set_colors(32));
  EXPECT_FALSE(p.set_colors(-1));
  EXPECT_FALSE(p.set_colors(1, 16));
  EXPECT_EQ(p.fg(), 12);
  EXPECT_EQ(p.bg(), 3);
}

TEST(TextPage, CursorBounds) {
  TextPage p;
  for (auto [r, c] : {std::pair{0, 1}, {26, 1}, {1, 0}, {1, 81}}) EXPECT_FALSE(p.move_cursor(r, c));
  EXPECT_EQ(p.row(), 1);
  EXPECT_EQ(p.col(), 1);
  EXPECT_TRUE(p.move_cursor(25, 80));
  p.print({"z"});
  EXPECT_EQ(p.at(25, 80).ch, 'z');
}

}  // namespace
}  // namespace tq
