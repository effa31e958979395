// The window's picture of the page: every cell as its 8 x 16 glyph in its
// foreground colour over its background colour, 640 x 400 pixels.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "platform/text_page.h"

namespace tq {

constexpr int kCellWidth = 8;
constexpr int kCellHeight = 16;
constexpr int kImageWidth = TextPage::kCols * kCellWidth;    // 640
constexpr int kImageHeight = TextPage::kRows * kCellHeight;  // 400
constexpr std::size_t kRowBytes = static_cast<std::size_t>(kImageWidth) * kCellHeight * 4;  // one text row, RGBA

struct Rgb {
  std::uint8_t r, g, b;
  bool operator==(const Rgb&) const = default;
};

// The 16 colours of the colour numbers 0-15.
constexpr std::array<Rgb, 16> kPalette{{
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF},
}};

// Where the page's picture sits in a window of `width` x `height` pixels:
// drawn at the largest whole-number scale that fits (at least 1), centred,
// black around it. Along a side where even scale 1 does not fit, the picture
// starts at the window's edge (top or left) and is cut at the other.
struct PagePlace {
  int scale = 1;
  int left = 0;  // window pixels from the left edge to the picture
  int top = 0;   // window pixels from the top edge to the picture
  bool operator==(const PagePlace&) const = default;
};

constexpr PagePlace place_page(int width, int height) {
  PagePlace p;
  const int fit_w = width / kImageWidth, fit_h = height / kImageHeight;
  p.scale = fit_w < fit_h ? fit_w : fit_h;
  if (p.scale < 1) p.scale = 1;
  const int w = kImageWidth * p.scale, h = kImageHeight * p.scale;
  p.left = width > w ? (width - w) / 2 : 0;
  p.top = height > h ? (height - h) / 2 : 0;
  return p;
}

// The cell under the window pixel (x, y) of a page placed at `place`, as a
// 1-based row and column; false outside the picture.
constexpr bool cell_at(const PagePlace& place, int x, int y, int& row, int& col) {
  const int px = x - place.left, py = y - place.top;
  if (px < 0 || py < 0 || px >= kImageWidth * place.scale || py >= kImageHeight * place.scale) return false;
  col = px / place.scale / kCellWidth + 1;
  row = py / place.scale / kCellHeight + 1;
  return true;
}

// All 2000 cells, row by row.
using CellGrid = std::array<Cell, TextPage::kRows * TextPage::kCols>;

CellGrid cells_of(const TextPage& page);
bool has_blink(const CellGrid& cells);

struct RenderOptions {
  bool cursor = false;  // underline the cell at (cursor_row, cursor_col)
  int cursor_row = 1;
  int cursor_col = 1;
  bool blink_on = true;  // false: blinking characters show as their background
};

// RGBA, 4 bytes a pixel, kImageWidth x kImageHeight, the top row first.
void render_cells(const CellGrid& cells, const RenderOptions& options, std::vector<std::uint8_t>& rgba);
// The same for the text rows first_row .. end_row - 1 (0-based) only: the
// other rows of `rgba` (already kImageWidth x kImageHeight) stay as they are.
void render_rows(const CellGrid& cells, const RenderOptions& options, std::vector<std::uint8_t>& rgba, int first_row,
                 int end_row);
// Text row `row` (0-based) alone: kRowBytes bytes, its top pixel row first.
void render_text_row(const CellGrid& cells, const RenderOptions& options, int row, std::uint8_t* rgba);
// Whether text row `row` (0-based) looks different drawn from `a` with
// options `oa` than from `b` with `ob`.
bool row_differs(const CellGrid& a, const RenderOptions& oa, const CellGrid& b, const RenderOptions& ob, int row);

}  // namespace tq
