// The window's pure parts, without a window: where the page sits in a window
// of any size, which cell a click hits, and the keys of the window's
// characters (the window tests under Xvfb check them in the real window).
#include <gtest/gtest.h>

#include <string>

#include "platform/host/key_codes.h"
#include "platform/host/render.h"

namespace tq {
namespace {

TEST(PagePlace, LargestWholeScaleThatFitsCentred) {
  EXPECT_EQ(place_page(640, 400), (PagePlace{1, 0, 0}));
  EXPECT_EQ(place_page(1280, 800), (PagePlace{2, 0, 0}));
  EXPECT_EQ(place_page(1920, 1200), (PagePlace{3, 0, 0}));
  EXPECT_EQ(place_page(700, 450), (PagePlace{1, 30, 25}));
  EXPECT_EQ(place_page(1279, 799), (PagePlace{1, 319, 199}));  // just short of 2x
  EXPECT_EQ(place_page(1300, 820), (PagePlace{2, 10, 10}));
  EXPECT_EQ(place_page(1000, 400), (PagePlace{1, 180, 0}));  // the narrow side decides
  EXPECT_EQ(place_page(1281, 2000), (PagePlace{2, 0, 600}));
  EXPECT_EQ(place_page(701, 451), (PagePlace{1, 30, 25}));  // odd leftovers: the extra pixel goes right and down
}

TEST(PagePlace, SmallerThanThePageStartsAtTheTopLeftCorner) {
  EXPECT_EQ(place_page(400, 300), (PagePlace{1, 0, 0}));
  EXPECT_EQ(place_page(639, 399), (PagePlace{1, 0, 0}));
  EXPECT_EQ(place_page(1, 1), (PagePlace{1, 0, 0}));
  EXPECT_EQ(place_page(0, 0), (PagePlace{1, 0, 0}));
  // Only one side too small: that side starts at its edge, the other is centred.
  EXPECT_EQ(place_page(1000, 300), (PagePlace{1, 180, 0}));
  EXPECT_EQ(place_page(500, 600), (PagePlace{1, 0, 100}));
}

TEST(PagePlace, ClicksMapThroughTheSameGeometry) {
  int row = 0, col = 0;
  // 1:1
  ASSERT_TRUE(cell_at(place_page(640, 400), 0, 0, row, col));
  EXPECT_EQ(row, 1);
  EXPECT_EQ(col, 1);
  ASSERT_TRUE(cell_at(place_page(640, 400), 639, 399, row, col));
  EXPECT_EQ(row, 25);
  EXPECT_EQ(col, 80);
  // 2x: each cell is 16 x 32 window pixels.
  const PagePlace two = place_page(1280, 800);
  ASSERT_TRUE(cell_at(two, 16 * 32 + 15, 32 * 14 + 31, row, col));
  EXPECT_EQ(row, 15);
  EXPECT_EQ(col, 33);
  ASSERT_TRUE(cell_at(two, 16 * 33, 32 * 14, row, col));
  EXPECT_EQ(col, 34);
  // Centred at 1x: the black border is no cell.
  const PagePlace centred = place_page(700, 450);
  EXPECT_FALSE(cell_at(centred, 10, 10, row, col));
  EXPECT_FALSE(cell_at(centred, 29, 100, row, col));
  EXPECT_FALSE(cell_at(centred, 670, 100, row, col));
  EXPECT_FALSE(cell_at(centred, 100, 425, row, col));
  ASSERT_TRUE(cell_at(centred, 30, 25, row, col));
  EXPECT_EQ(row, 1);
  EXPECT_EQ(col, 1);
  ASSERT_TRUE(cell_at(centred, 669, 424, row, col));
  EXPECT_EQ(row, 25);
  EXPECT_EQ(col, 80);
  // Cut at 400 x 300: what is shown still maps from the corner.
  ASSERT_TRUE(cell_at(place_page(400, 300), 399, 299, row, col));
  EXPECT_EQ(row, 19);
  EXPECT_EQ(col, 50);
}

std::string key_text(std::optional<Key> k) {
  if (!k) return "none";
  return std::to_string(k->ch) + "," + std::to_string(k->scan);
}

TEST(WindowKeys, PlainCharactersAndLettersBeyondAscii) {
  EXPECT_EQ(key_text(key_of_char('a', false)), "97,0");
  EXPECT_EQ(key_text(key_of_char('7', false)), "55,0");
  EXPECT_EQ(key_text(key_of_char(1, false)), "1,0");  // Ctrl+A keeps its control code
  EXPECT_EQ(key_text(key_of_char(27, false)), "27,0");
  EXPECT_EQ(key_text(key_of_char(127, false)), "0,83");  // Delete
  EXPECT_EQ(key_text(key_of_char(0xE9, false)), "130,0");  // e acute
  EXPECT_EQ(key_text(key_of_char(0xA3, false)), "156,0");  // pound sign
  EXPECT_EQ(key_text(key_of_char(0xA4, false)), "none");   // currency sign: no code page 437 shape
  EXPECT_EQ(key_text(key_of_char(0xC3, false)), "none");   // A tilde
}

TEST(WindowKeys, AltGivesCodeZeroAndTheScanCode) {
  EXPECT_EQ(key_text(key_of_char('7', true)), "0,126");
  EXPECT_EQ(key_text(key_of_char('&', true)), "0,126");  // Alt+Shift+7 is the same key
  EXPECT_EQ(key_text(key_of_char('1', true)), "0,120");
  EXPECT_EQ(key_text(key_of_char('0', true)), "0,129");
  EXPECT_EQ(key_text(key_of_char('-', true)), "0,130");
  EXPECT_EQ(key_text(key_of_char('=', true)), "0,131");
  EXPECT_EQ(key_text(key_of_char('a', true)), "0,30");
  EXPECT_EQ(key_text(key_of_char('A', true)), "0,30");
  EXPECT_EQ(key_text(key_of_char(2, true)), "0,48");  // Ctrl+Alt+B
  EXPECT_EQ(key_text(key_of_char('q', true)), "0,16");
  EXPECT_EQ(key_text(key_of_char('p', true)), "0,25");
  EXPECT_EQ(key_text(key_of_char('l', true)), "0,38");
  EXPECT_EQ(key_text(key_of_char('z', true)), "0,44");
  EXPECT_EQ(key_text(key_of_char('m', true)), "0,50");
  EXPECT_EQ(key_text(key_of_char(13, true)), "0,28");   // Enter
  EXPECT_EQ(key_text(key_of_char(8, true)), "0,14");    // Backspace
  EXPECT_EQ(key_text(key_of_char(27, true)), "0,1");    // Esc
  EXPECT_EQ(key_text(key_of_char(127, true)), "0,163");  // Delete
  EXPECT_EQ(key_text(key_of_char(0xE9, true)), "none");  // no Alt code: the key gives none
  // Every letter and digit has a scan code of its own.
  bool seen[256] = {};
  for (const char* c = "abcdefghijklmnopqrstuvwxyz0123456789"; *c; ++c) {
    const std::uint8_t scan = alt_scan(static_cast<unsigned char>(*c));
    EXPECT_NE(scan, 0) << *c;
    EXPECT_FALSE(seen[scan]) << *c;
    seen[scan] = true;
  }
}

}  // namespace
}  // namespace tq
