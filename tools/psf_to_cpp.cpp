// Turns a PC screen font (PSF version 1 or 2, plain or gzip-compressed) of
// 256 glyphs of 8 x 16 pixels into a C++ source holding the glyph rows, so
// the program carries its own font.
//
//   psf_to_cpp <font.psf[.gz]> <out.cpp>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

bool read_stream(std::FILE* f, std::vector<std::uint8_t>& out) {
  std::uint8_t buf[4096];
  std::size_t n = 0;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.insert(out.end(), buf, buf + n);
  return !std::ferror(f);
}

// The file's bytes; a gzip-compressed file is unpacked by gzip itself.
bool read_all(const std::string& path, std::vector<std::uint8_t>& out) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  bool ok = read_stream(f, out);
  std::fclose(f);
  if (!ok || out.size() < 2 || out[0] != 0x1f || out[1] != 0x8b) return ok;
  out.clear();
  std::string quoted = "'";
  for (char c : path) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  quoted += "'";
  std::FILE* p = popen(("gzip -dc " + quoted).c_str(), "r");
  if (!p) return false;
  ok = read_stream(p, out);
  return pclose(p) == 0 && ok;
}

std::uint32_t le32(const std::vector<std::uint8_t>& d, std::size_t at) {
  return d[at] | d[at + 1] << 8 | d[at + 2] << 16 | static_cast<std::uint32_t>(d[at + 3]) << 24;
}

int fail(const std::string& why) {
  std::fprintf(stderr, "psf_to_cpp: %s\n", why.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return fail("usage: psf_to_cpp <font.psf[.gz]> <out.cpp>");
  std::vector<std::uint8_t> d;
  if (!read_all(argv[1], d)) return fail(std::string("cannot read ") + argv[1]);

  std::size_t offset = 0, glyphs = 0, height = 0, width = 0, bytes_per_glyph = 0;
  if (d.size() >= 4 && d[0] == 0x36 && d[1] == 0x04) {  // version 1: always 8 wide
    glyphs = (d[2] & 1) ? 512 : 256;
    height = d[3];
    width = 8;
    bytes_per_glyph = height;
    offset = 4;
  } else if (d.size() >= 32 && le32(d, 0) == 0x864ab572u) {  // version 2
    offset = le32(d, 8);
    glyphs = le32(d, 16);
    bytes_per_glyph = le32(d, 20);
    height = le32(d, 24);
    width = le32(d, 28);
  } else {
    return fail("not a PSF font");
  }
  if (width != 8 || height != 16 || bytes_per_glyph != 16 || glyphs < 256) return fail("need 256 glyphs of 8 x 16");
  if (d.size() < offset + 256 * 16) return fail("font file cut short");

  std::ofstream out(argv[2], std::ios::binary);
  out << "// Made at build time from " << argv[1] << "; do not edit.\n"
      << "#include \"platform/host/font.h\"\n\nnamespace tq {\n\n"
      << "const std::uint8_t kFont8x16[256][16] = {\n";
  char hex[8];
  for (std::size_t g = 0; g < 256; ++g) {
    out << "  {";
    for (std::size_t r = 0; r < 16; ++r) {
      std::snprintf(hex, sizeof hex, "0x%02x", d[offset + g * 16 + r]);
      out << hex << (r < 15 ? "," : "");
    }
    out << "},\n";
  }
  out << "};\n\n}  // namespace tq\n";
  return out ? 0 : fail(std::string("cannot write ") + argv[2]);
}
