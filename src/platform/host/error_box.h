// The error box as the window shows it: a framed box of character cells in
// front of the page, with a title, three lines and the buttons Yes and No;
// Yes, the default that Enter takes, is drawn so that it stands out.
#pragma once

#include <string>
#include <vector>

#include "platform/backend.h"
#include "platform/host/render.h"

namespace tq {

struct ErrorBoxText {
  std::string title;               // "Unhandled Error #" and the number
  std::vector<std::string> lines;  // where, what, and "Continue?"
};

ErrorBoxText error_box_text(const ErrorReport& report);

struct ErrorBoxLayout {
  int top = 0, left = 0;    // 1-based row and column of the frame's corner
  int rows = 0, cols = 0;   // the frame's size in cells
  int button_row = 0;       // row of both buttons
  int yes_col = 0, no_col = 0, yes_len = 0, no_len = 0;
};

ErrorBoxLayout error_box_layout(const ErrorBoxText& text);

// Draws the box over the cells (a copy of the page).
void draw_error_box(CellGrid& cells, const ErrorBoxText& text);

enum class BoxButton { None, Yes, No };
// The button under the cell at (row, column), 1-based.
BoxButton error_box_button_at(const ErrorBoxLayout& layout, int row, int col);

}  // namespace tq
