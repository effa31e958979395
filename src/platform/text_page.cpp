/*
 * Keeps the 80 x 25 page of character cells, the colours and the cursor, and writes print
 * statements into it. Every character goes in through put_char at the cursor's cell with the
 * current attribute. When a character fills column 80, put_char wraps at once if more characters
 * of the item follow. After an item's last character it only sets the pending flag, and the next
 * non-empty item or end_statement turns that flag into the line end. line_end scrolls rows 1-24
 * and never moves row 25.
 */
#include "platform/text_page.h"

namespace tq {

TextPage::TextPage() { cells_.fill(Cell{32, attribute()}); }

std::uint8_t TextPage::attribute() const {
  // Foregrounds 16-31 use their low four bits and set the top bit: fg 20 with bg 1 gives 4 + 16 +
  // 128 = 148.
  int a = (fg_ % 16) + bg_ * 16 + (fg_ >= 16 ? 128 : 0);
  return static_cast<std::uint8_t>(a);
}

void TextPage::clear() {
  cells_.fill(Cell{32, attribute()});
  row_ = 1;
  col_ = 1;
  pending_ = false;
}

bool TextPage::set_colors(int fg) {
  if (fg < 0 || fg > 31) return false;
  fg_ = fg;
  return true;
}

bool TextPage::set_colors(int fg, int bg) {
  if (fg < 0 || fg > 31 || bg < 0 || bg > 15) return false;
  fg_ = fg;
  // Backgrounds 8-15 are kept as 0-7, so bg 12 is stored as 4 and the attribute never reaches the
  // top bit through bg.
  bg_ = bg >= 8 ? bg - 8 : bg;
  return true;
}

bool TextPage::move_cursor(int row, int col) {
  if (row < 1 || row > kRows || col < 1 || col > kCols) return false;
  row_ = row;
  col_ = col;
  pending_ = false;
  return true;
}

void TextPage::line_end() {
  col_ = 1;
  ++row_;
  // A cursor moved to row 25 also scrolls here: row 26 exceeds 24, so the text scrolls up and the
  // cursor lands on row 24.
  if (row_ > kScrollBottom) {
    // Rows 2-24 move up; row 1 is lost; row 25 stays.
    for (int r = 1; r < kScrollBottom; ++r)
      for (int c = 1; c <= kCols; ++c)
        cells_[(r - 1) * kCols + (c - 1)] = cells_[r * kCols + (c - 1)];
    for (int c = 1; c <= kCols; ++c) cells_[(kScrollBottom - 1) * kCols + (c - 1)] = Cell{32, attribute()};
    row_ = kScrollBottom;
  }
}

void TextPage::put_char(std::uint8_t c, bool more_follow) {
  if (row_ > kRows) row_ = kRows;  // a cursor moved to row 25 writes there
  cells_[(row_ - 1) * kCols + (col_ - 1)] = Cell{c, attribute()};
  ++col_;
  if (col_ > kCols) {
    // With a full row, a mid-item character wraps to column 1 of the next row. For the item's last
    // character, the cursor stays on column 80 with the line end pending, so no blank row appears.
    if (more_follow) {
      line_end();
    } else {
      col_ = kCols;
      pending_ = true;
    }
  }
}

void TextPage::write_item(std::string_view item) {
  if (item.empty()) return;
  if (pending_) {
    pending_ = false;
    line_end();
  }
  for (std::size_t i = 0; i < item.size(); ++i)
    put_char(static_cast<std::uint8_t>(item[i]), i + 1 < item.size());
}

void TextPage::end_statement() {
  pending_ = false;
  line_end();
}

void TextPage::print(std::initializer_list<std::string_view> items) {
  for (std::string_view item : items) {
    if (pending_ && !item.empty()) {
      pending_ = false;
      line_end();
    } else if (!pending_ && col_ != 1 && col_ + static_cast<int>(item.size()) - 1 > kCols) {
      line_end();
    }
    for (std::size_t i = 0; i < item.size(); ++i)
      put_char(static_cast<std::uint8_t>(item[i]), i + 1 < item.size());
  }
  end_statement();
}

std::string TextPage::row_text(int row) const {
  std::string s(kCols, ' ');
  for (int c = 1; c <= kCols; ++c) s[c - 1] = static_cast<char>(at(row, c).ch);
  return s;
}

std::string TextPage::row_trimmed(int row) const {
  std::string s = row_text(row);
  // On an all-blank row find_last_not_of gives npos, npos + 1 wraps to 0, and the result is empty.
  s.erase(s.find_last_not_of(' ') + 1);
  return s;
}

}  // namespace tq
