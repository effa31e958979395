/*
 * Turns an error report into a framed box of cells and maps a cell back to a button.
 * `error_box_layout` derives every position from the text alone, and both `draw_error_box` and
 * `error_box_button_at` use it, so a click lands on what was drawn as long as both get the same
 * text.
 */
#include "platform/host/error_box.h"

#include <algorithm>
#include <cstdio>

namespace tq {

namespace {

constexpr std::uint8_t kBoxAttr = 0x70;     // black on grey
constexpr std::uint8_t kTitleAttr = 0x1F;   // white on blue
// The default button (Yes, which Enter takes) stands out in white on blue;
// No is drawn in the box's own colours inside its brackets.
constexpr std::uint8_t kDefaultButtonAttr = 0x1F;  // white on blue
constexpr std::uint8_t kOtherButtonAttr = kBoxAttr;
constexpr const char* kYes = "[ Yes ]";
constexpr const char* kNo = "[ No ]";
constexpr int kButtonGap = 4;

// Code page 437 frame pieces.
constexpr std::uint8_t kTopLeft = 218, kTopRight = 191, kBottomLeft = 192, kBottomRight = 217;
constexpr std::uint8_t kHorizontal = 196, kVertical = 179;

// Rows and columns are 1-based and the grid is row-major; a cell off the page is dropped without
// error.
void put(CellGrid& cells, int row, int col, std::uint8_t ch, std::uint8_t attr) {
  if (row < 1 || row > TextPage::kRows || col < 1 || col > TextPage::kCols) return;
  cells[(row - 1) * TextPage::kCols + (col - 1)] = Cell{ch, attr};
}

void put_text(CellGrid& cells, int row, int col, const std::string& text, std::uint8_t attr) {
  for (std::size_t i = 0; i < text.size(); ++i)
    put(cells, row, col + static_cast<int>(i), static_cast<std::uint8_t>(text[i]), attr);
}

}  // namespace

ErrorBoxText error_box_text(const ErrorReport& report) {
  char where[96];
  // snprintf cuts the line to fit the buffer rather than overrun it.
  std::snprintf(where, sizeof where, "Line: %u (in %s)", report.line, "main module");
  return ErrorBoxText{"Unhandled Error #" + std::to_string(report.number), {where, report.message, "Continue?"}};
}

ErrorBoxLayout error_box_layout(const ErrorBoxText& text) {
  // The inner width fits the longest line and the title with room around it, kept between 36 and
  // kCols - 6. Lines up to 40 wide on an 80 by 25 page give cols 46 and rows 8, top 9, left 18,
  // button_row 15, yes_col 32 and no_col 43.
  int inner = static_cast<int>(text.title.size()) + 4;
  for (const std::string& line : text.lines) inner = std::max(inner, static_cast<int>(line.size()));
  inner = std::clamp(inner, 36, TextPage::kCols - 6);

  ErrorBoxLayout l;
  l.cols = inner + 6;  // frame and two blanks on each side
  l.rows = static_cast<int>(text.lines.size()) + 5;  // frame, blank, lines, blank, buttons
  l.top = (TextPage::kRows - l.rows) / 2 + 1;
  l.left = (TextPage::kCols - l.cols) / 2 + 1;
  l.button_row = l.top + l.rows - 2;
  l.yes_len = static_cast<int>(std::char_traits<char>::length(kYes));
  l.no_len = static_cast<int>(std::char_traits<char>::length(kNo));
  const int buttons = l.yes_len + kButtonGap + l.no_len;
  l.yes_col = l.left + (l.cols - buttons) / 2;
  l.no_col = l.yes_col + l.yes_len + kButtonGap;
  return l;
}

void draw_error_box(CellGrid& cells, const ErrorBoxText& text) {
  const ErrorBoxLayout l = error_box_layout(text);
  const int bottom = l.top + l.rows - 1;
  const int right = l.left + l.cols - 1;
  for (int r = l.top; r <= bottom; ++r) {
    for (int c = l.left; c <= right; ++c) {
      std::uint8_t ch = ' ';
      // Later assignments win, so each corner replaces the edge piece set for its row or column.
      if (r == l.top || r == bottom) ch = kHorizontal;
      if (c == l.left || c == right) ch = kVertical;
      if (r == l.top && c == l.left) ch = kTopLeft;
      if (r == l.top && c == right) ch = kTopRight;
      if (r == bottom && c == l.left) ch = kBottomLeft;
      if (r == bottom && c == right) ch = kBottomRight;
      put(cells, r, c, ch, kBoxAttr);
    }
  }
  // The title, padded with a blank each side, is centred on the top border.
  const std::string title = " " + text.title + " ";
  put_text(cells, l.top, l.left + (l.cols - static_cast<int>(title.size())) / 2, title, kTitleAttr);
  // Text starts after the frame and two blanks and is cut to the inner width, so a long message is
  // clipped instead of spilling over the frame.
  for (std::size_t i = 0; i < text.lines.size(); ++i)
    put_text(cells, l.top + 2 + static_cast<int>(i), l.left + 3,
             text.lines[i].substr(0, static_cast<std::size_t>(l.cols - 6)), kBoxAttr);
  put_text(cells, l.button_row, l.yes_col, kYes, kDefaultButtonAttr);
  put_text(cells, l.button_row, l.no_col, kNo, kOtherButtonAttr);
}

// Each button covers a half-open span of columns; the gap between them gives None.
BoxButton error_box_button_at(const ErrorBoxLayout& l, int row, int col) {
  if (row != l.button_row) return BoxButton::None;
  if (col >= l.yes_col && col < l.yes_col + l.yes_len) return BoxButton::Yes;
  if (col >= l.no_col && col < l.no_col + l.no_len) return BoxButton::No;
  return BoxButton::None;
}

}  // namespace tq
