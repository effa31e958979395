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
// Whether text row `row` (0-based) looks different drawn from `a` with
// options `oa` than from `b` with `ob`.
bool row_differs(const CellGrid& a, const RenderOptions& oa, const CellGrid& b, const RenderOptions& ob, int row);

}  // namespace tq
