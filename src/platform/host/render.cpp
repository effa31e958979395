/*
 * Turns a text page into RGBA pixels. cells_of flattens the page into a row-by-row grid, and
 * render_text_row paints one text row's 16 pixel rows cell by cell from the font and palette.
 * render_rows and render_cells run it over a range of rows or the whole picture, and row_differs
 * tells which rows need painting anew between two frames.
 */
#include "platform/host/render.h"

#include "platform/host/font.h"

namespace tq {

CellGrid cells_of(const TextPage& page) {
  CellGrid cells;
  for (int r = 1; r <= TextPage::kRows; ++r)
    for (int c = 1; c <= TextPage::kCols; ++c) cells[(r - 1) * TextPage::kCols + (c - 1)] = page.at(r, c);
  return cells;
}

bool has_blink(const CellGrid& cells) {
  for (const Cell& cell : cells)
    if (cell.attr & 0x80) return true;
  return false;
}

void render_cells(const CellGrid& cells, const RenderOptions& options, std::vector<std::uint8_t>& rgba) {
  // The buffer must hold the whole picture first, so every row's offset row * kRowBytes in
  // render_rows is in range.
  rgba.resize(static_cast<std::size_t>(kImageWidth) * kImageHeight * 4);
  render_rows(cells, options, rgba, 0, TextPage::kRows);
}

namespace {

bool cursor_on_row(const RenderOptions& o, int row) { return o.cursor && o.cursor_row == row + 1; }

}  // namespace

bool row_differs(const CellGrid& a, const RenderOptions& oa, const CellGrid& b, const RenderOptions& ob, int row) {
  const bool ca = cursor_on_row(oa, row), cb = cursor_on_row(ob, row);
  // The cursor moved onto or off this row, or along it.
  if (ca != cb || (ca && oa.cursor_col != ob.cursor_col)) return true;
  bool blinks = false;
  for (int col = 0; col < TextPage::kCols; ++col) {
    const Cell x = a[row * TextPage::kCols + col], y = b[row * TextPage::kCols + col];
    if (x.ch != y.ch || x.attr != y.attr) return true;
    blinks = blinks || (x.attr & 0x80);
  }
  // With equal cells, a change of blink phase only shows when some cell of the row blinks.
  return blinks && oa.blink_on != ob.blink_on;
}

void render_rows(const CellGrid& cells, const RenderOptions& options, std::vector<std::uint8_t>& rgba, int first_row,
                 int end_row) {
  for (int row = first_row; row < end_row; ++row)
    render_text_row(cells, options, row, &rgba[static_cast<std::size_t>(row) * kRowBytes]);
}

void render_text_row(const CellGrid& cells, const RenderOptions& options, int row, std::uint8_t* rgba) {
  for (int col = 0; col < TextPage::kCols; ++col) {
    const Cell cell = cells[row * TextPage::kCols + col];
    const Rgb fg = kPalette[cell.attr & 0x0F];
    // attr 0x9E gives foreground 14, background 1 and blink (bit 7), so backgrounds only reach
    // 0-7.
    const Rgb bg = kPalette[(cell.attr >> 4) & 0x07];
    const bool hide = (cell.attr & 0x80) && !options.blink_on;
    const bool cursor_here = options.cursor && options.cursor_row == row + 1 && options.cursor_col == col + 1;
    for (int y = 0; y < kCellHeight; ++y) {
      std::uint8_t bits = hide ? 0 : kFont8x16[cell.ch][y];
      if (cursor_here && y >= kCellHeight - 2) bits = 0xFF;  // underline cursor
      // `rgba` starts at the text row, so only the pixel row y and the cell's column offset are
      // added.
      std::uint8_t* p = &rgba[(static_cast<std::size_t>(y) * kImageWidth + col * kCellWidth) * 4];
      for (int x = 0; x < kCellWidth; ++x, p += 4) {
        // The glyph byte's top bit is the cell's leftmost pixel.
        const Rgb& c = (bits & (0x80 >> x)) ? fg : bg;
        p[0] = c.r;
        p[1] = c.g;
        p[2] = c.b;
        p[3] = 0xFF;
      }
    }
  }
}

}  // namespace tq
