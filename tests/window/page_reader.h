// Reading the game's window back into its text page: every 8 x 16 cell of a
// 640 x 400 picture as its code page 437 character, foreground and
// background colour, as the window tests compare them.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace tq::window_test {

struct Image {
  int width = 0, height = 0;
  std::vector<unsigned char> rgb;  // 3 bytes a pixel, the top row first
};

// The page as the tests read it: each row as 80 characters (codes outside
// 32-126 as '.', cells that match no glyph in two palette colours as '?'),
// the foreground and background colour numbers as hex digits ('-' where a
// blank cell hides its foreground), the text cursor (0 when none) and the
// number of cells that did not decode.
struct Page {
  std::vector<std::string> text, fg, bg;
  int cursor_row = 0, cursor_col = 0;
  int undecoded = 0;
  bool operator==(const Page&) const = default;
};

// The first 640 x 400 pixels of `img`.
Page read_page(const Image& img);

// Prints the page as lines "T|" + text, "F|" + foreground and "B|" +
// background for each row, "C|row,col" for a text cursor, and "U|" with
// the number of undecoded cells.
void print_page(const Page& page, std::FILE* out);

// A binary PPM (P6, maxval 255); false when it is none.
bool read_ppm(const char* path, Image& img);

}  // namespace tq::window_test
