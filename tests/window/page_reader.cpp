/*
 * Turns a captured picture back into the text page, one cell at a time. A cell decodes only when
 * its pixels use at most two palette colours; its bit pattern, with either colour taken as the
 * foreground, is then looked up among the font's glyphs. A cell whose bottom two rows are solid
 * foreground is also tried as an underline cursor over its top 14 rows. read_page gathers the
 * cells into a Page, print_page writes it out as lines, and read_ppm loads a P6 file into the same
 * Image.
 */
#include "page_reader.h"

#include <array>
#include <cstdlib>
#include <fstream>
#include <map>

#include "platform/host/font.h"
#include "platform/host/render.h"
#include "platform/text_page.h"

namespace tq::window_test {

namespace {

// The 16 CGA colours as the page must show them, written out here rather
// than taken from the renderer, so that a wrong colour there is seen.
constexpr unsigned char kCga[16][3] = {
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF},
};

// Only an exact match counts: any colour not in the table gives -1, and that makes the whole cell
// undecoded.
int palette_index(const unsigned char* p) {
  for (int i = 0; i < 16; ++i)
    if (kCga[i][0] == p[0] && kCga[i][1] == p[1] && kCga[i][2] == p[2]) return i;
  return -1;
}

using Bitmap = std::array<unsigned char, 16>;

// The glyph of each distinct shape; printable ASCII wins over look-alikes.
std::map<Bitmap, int> glyph_table(int rows) {
  std::map<Bitmap, int> table;
  auto add = [&](int code) {
    Bitmap b{};
    for (int y = 0; y < rows; ++y) b[y] = tq::kFont8x16[code][y];
    // emplace keeps the first code added for a shape, so adding 32-126 first makes a printable
    // character win over a look-alike. Rows past `rows` stay zero, so with 14 rows, glyphs that
    // differ only in their last two rows share one key.
    table.emplace(b, code);
  };
  for (int c = 32; c < 127; ++c) add(c);
  for (int c = 0; c < 256; ++c) add(c);
  return table;
}

struct Decoded {
  int ch = -1, fg = -1, bg = -1;
  bool cursor = false;
};

Decoded decode_cell(const Image& img, int row, int col) {
  // Built once, on the first call.
  static const std::map<Bitmap, int> full = glyph_table(16);
  static const std::map<Bitmap, int> upper = glyph_table(14);  // for the underline cursor
  int idx[16][8];
  int colours[2] = {-1, -1};
  for (int y = 0; y < tq::kCellHeight; ++y) {
    for (int x = 0; x < tq::kCellWidth; ++x) {
      // Byte offset of the pixel, row-major at 3 bytes a pixel. For example, row 1, col 2, y 0, x
      // 0 in a 640-wide image gives (16 * 640 + 16) * 3 = 30768.
      const std::size_t at =
          (static_cast<std::size_t>(row * tq::kCellHeight + y) * img.width + col * tq::kCellWidth + x) * 3;
      int i = palette_index(&img.rgb[at]);
      if (i < 0) return {};
      // Collects up to two distinct palette indices in the order they first appear; a third colour
      // leaves the cell undecoded (ch -1).
      if (colours[0] < 0 || colours[0] == i) colours[0] = i;
      else if (colours[1] < 0 || colours[1] == i) colours[1] = i;
      else return {};
      idx[y][x] = i;
    }
  }
  // A cell in one colour is a space with only its background known, so fg stays -1 and prints as
  // '-'.
  if (colours[1] < 0) return {32, -1, colours[0], false};
  auto bitmap_of = [&](int fg, int rows) {
    Bitmap b{};
    for (int y = 0; y < rows; ++y)
      for (int x = 0; x < 8; ++x)
        if (idx[y][x] == fg) b[y] |= static_cast<unsigned char>(0x80 >> x);
    return b;
  };
  // Both assignments are tried because either colour may be the foreground; when both match, the
  // printable result is preferred below.
  std::vector<Decoded> found;
  for (int k = 0; k < 2; ++k) {
    int fg = colours[k], bg = colours[1 - k];
    if (auto it = full.find(bitmap_of(fg, 16)); it != full.end()) found.push_back({it->second, fg, bg, false});
  }
  // The underline cursor is tried only when no full glyph matched.
  for (int k = 0; k < 2 && found.empty(); ++k) {
    int fg = colours[k], bg = colours[1 - k];
    bool underline = true;
    for (int y = 14; y < 16; ++y)
      for (int x = 0; x < 8; ++x) underline = underline && idx[y][x] == fg;
    if (!underline) continue;
    if (auto it = upper.find(bitmap_of(fg, 14)); it != upper.end()) found.push_back({it->second, fg, bg, true});
  }
  if (found.empty()) return {};
  for (const Decoded& d : found)
    if (d.ch >= 32 && d.ch < 127) return d;
  return found.front();
}

}  // namespace

Page read_page(const Image& img) {
  const char* hex = "0123456789ABCDEF";
  Page page;
  for (int r = 0; r < tq::TextPage::kRows; ++r) {
    std::string t, f, b;
    for (int c = 0; c < tq::TextPage::kCols; ++c) {
      Decoded d = decode_cell(img, r, c);
      if (d.ch < 0) ++page.undecoded;
      t += d.ch < 0 ? '?' : (d.ch >= 32 && d.ch < 127 ? static_cast<char>(d.ch) : '.');
      f += d.fg < 0 ? '-' : hex[d.fg];
      b += d.bg < 0 ? '-' : hex[d.bg];
      // The cursor position is 1-based; if several cells decode as a cursor, the last one wins.
      if (d.cursor) page.cursor_row = r + 1, page.cursor_col = c + 1;
    }
    page.text.push_back(t);
    page.fg.push_back(f);
    page.bg.push_back(b);
  }
  return page;
}

void print_page(const Page& page, std::FILE* out) {
  for (std::size_t r = 0; r < page.text.size(); ++r) {
    // The "C|" line comes just before the rows of the line it marks.
    if (page.cursor_row == static_cast<int>(r) + 1) std::fprintf(out, "C|%d,%d\n", page.cursor_row, page.cursor_col);
    std::fprintf(out, "T|%s\nF|%s\nB|%s\n", page.text[r].c_str(), page.fg[r].c_str(), page.bg[r].c_str());
  }
  std::fprintf(out, "U|%d\n", page.undecoded);
}

bool read_ppm(const char* path, Image& img) {
  std::ifstream in(path, std::ios::binary);
  // The header's fields, with "#" comments between them skipped.
  auto field = [&in]() {
    std::string word;
    // A word starting with '#' is skipped along with the rest of its line. At the end of the
    // stream an empty word comes back, which atoi reads as 0.
    while (in >> word && word[0] == '#') {
      std::string rest;
      std::getline(in, rest);
    }
    return word;
  };
  std::string magic = field();
  img.width = std::atoi(field().c_str());
  img.height = std::atoi(field().c_str());
  int maxval = std::atoi(field().c_str());
  // Consumes the single whitespace byte that separates maxval from the pixel bytes.
  in.get();
  if (!in || magic != "P6" || maxval != 255) return false;
  img.rgb.resize(static_cast<std::size_t>(img.width) * img.height * 3);
  in.read(reinterpret_cast<char*>(img.rgb.data()), static_cast<std::streamsize>(img.rgb.size()));
  // False when the file holds fewer than width * height * 3 pixel bytes.
  return static_cast<bool>(in);
}

}  // namespace tq::window_test
