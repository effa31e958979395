// The 80 x 25 text page: cells, colours, cursor and the print rule.
// Pure logic: no threads, no I/O. The console guards it with a lock.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace tq {

struct Cell {
  std::uint8_t ch = 32;
  std::uint8_t attr = 7;
  bool operator==(const Cell&) const = default;
};

class TextPage {
 public:
  static constexpr int kRows = 25;
  static constexpr int kCols = 80;
  static constexpr int kScrollBottom = 24;  // rows 1-24 scroll, row 25 never moves

  TextPage();

  // Every cell becomes a blank in the current colours; cursor to 1,1.
  void clear();
  // Foreground 0-31, background 0-15 (8-15 taken minus 8). False when out
  // of range: nothing changes (the caller reports error 5).
  bool set_colors(int fg);
  bool set_colors(int fg, int bg);
  // Row 1-25, column 1-80; false when out of range (nothing changes).
  bool move_cursor(int row, int col);

  // One print statement: the items with the fit rule, then the line end.
  void print(std::initializer_list<std::string_view> items);
  // Writes one item without the fit rule and without a line end (prompts
  // and the echo of typed characters).
  void write_item(std::string_view item);
  // The line end that closes a print statement or a typed line.
  void end_statement();
  void line_end();

  std::uint8_t attribute() const;
  int fg() const { return fg_; }
  int bg() const { return bg_; }
  int row() const { return row_; }
  int col() const { return col_; }
  bool pending_line_end() const { return pending_; }

  const Cell& at(int row, int col) const { return cells_[(row - 1) * kCols + (col - 1)]; }
  // The 80 characters of a row, as typed (codes as bytes).
  std::string row_text(int row) const;
  // Row text with trailing blanks removed.
  std::string row_trimmed(int row) const;

  bool operator==(const TextPage&) const = default;

 private:
  void put_char(std::uint8_t c, bool more_follow);

  std::array<Cell, kRows * kCols> cells_{};
  int fg_ = 7;
  int bg_ = 0;
  int row_ = 1;
  int col_ = 1;
  bool pending_ = false;
};

}  // namespace tq
