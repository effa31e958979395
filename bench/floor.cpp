// The floor of bench/window_bench.sh: the least a FreeGLUT program does to
// show a text page as the game's window does. A 640 x 400 window titled
// "floor" in the game's display mode (double-buffered RGBA with depth and
// multisampling) shows one texture on one quad; each key adds its character
// to one text row, and only that row goes into the texture before the redraw.
#include <GL/freeglut.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/host/font.h"

namespace {

constexpr int kWidth = 640, kHeight = 400;            // 80 x 25 cells of 8 x 16
constexpr int kTextureWidth = 1024, kTextureHeight = 512;
constexpr int kTypedRow = 2;

std::string typed = "floor: ";

// Draws `text` in white on black into text row `row` of the texture.
void upload_row(int row, const std::string& text) {
  std::vector<std::uint8_t> rgba(kWidth * 16 * 4);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < kWidth; ++x) {
      const std::size_t col = x / 8;
      const auto ch = static_cast<unsigned char>(col < text.size() ? text[col] : ' ');
      const std::uint8_t v = (tq::kFont8x16[ch][y] & (0x80 >> (x % 8))) ? 0xFF : 0x00;
      std::uint8_t* p = &rgba[(y * kWidth + x) * 4];
      p[0] = p[1] = p[2] = v;
      p[3] = 0xFF;
    }
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, row * 16, kWidth, 16, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
}

void display() {
  const float u = static_cast<float>(kWidth) / kTextureWidth, v = static_cast<float>(kHeight) / kTextureHeight;
  glBegin(GL_QUADS);  // the picture's first row at the top
  glTexCoord2f(0, v), glVertex2f(-1, -1);
  glTexCoord2f(u, v), glVertex2f(1, -1);
  glTexCoord2f(u, 0), glVertex2f(1, 1);
  glTexCoord2f(0, 0), glVertex2f(-1, 1);
  glEnd();
  glutSwapBuffers();
}

void key(unsigned char ch, int, int) {
  typed = typed.size() < 80 ? typed + static_cast<char>(ch) : std::string(1, static_cast<char>(ch));
  upload_row(kTypedRow, typed);
  glutPostRedisplay();
}

}  // namespace

int main(int argc, char** argv) {
  glutInit(&argc, argv);
  glutInitDisplayMode(GLUT_RGBA | GLUT_DOUBLE | GLUT_DEPTH | GLUT_MULTISAMPLE);
  glutInitWindowSize(kWidth, kHeight);
  glutCreateWindow("floor");
  glDisable(GL_MULTISAMPLE);
  glDisable(GL_DEPTH_TEST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  {
    const std::vector<std::uint8_t> black(kTextureWidth * kTextureHeight * 4, 0);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kTextureWidth, kTextureHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE, black.data());
  }
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  glEnable(GL_TEXTURE_2D);
  upload_row(kTypedRow, typed);
  glutDisplayFunc(display);
  glutKeyboardFunc(key);
  glutMainLoop();
}
