#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "platform/number_text.h"
#include "platform/platform.h"

namespace tq {
namespace {

struct Case {
  float x;
  const char* text;
};

TEST(NumberText, DecimalForms) {
  const std::vector<Case> cases = {
      // The game's everyday numbers.
      {0.0f, " 0"}, {12.0f, " 12"}, {500.0f, " 500"}, {50000.0f, " 50000"}, {-3.0f, "-3"},
      {1234567.0f, " 1234567"}, {9999999.0f, " 9999999"},
      // Fractions lose the "0" before the point.
      {0.5f, " .5"}, {-0.5f, "-.5"}, {-0.25f, "-.25"}, {0.001f, " .001"}, {0.000025f, " .000025"},
      {0.1f, " .1"}, {1.0f / 3.0f, " .3333333"}, {2.0f / 3.0f, " .6666667"}, {100.25f, " 100.25"},
      {123456.7f, " 123456.7"}, {-1.5f, "-1.5"},
      // Seven digits or more before the point: scientific.
      {10000000.0f, " 1E+07"}, {12345678.0f, " 1.234568E+07"}, {-12345678.0f, "-1.234568E+07"},
      {16777216.0f, " 1.677722E+07"}, {9999999.5f, " 1E+07"},
      // Small numbers: fixed while exponent - count >= -8.
      {1e-7f, " .0000001"}, {1e-8f, " 1E-08"}, {1.5e-7f, " 1.5E-07"}, {2.5e-6f, " .0000025"},
      // The ends of the float range.
      {std::numeric_limits<float>::max(), " 3.402823E+38"}, {-std::numeric_limits<float>::max(), "-3.402823E+38"},
      {std::numeric_limits<float>::min(), " 1.175494E-38"}, {std::numeric_limits<float>::denorm_min(), " 1.401298E-45"},
      // Zero of either sign has the blank.
      {-0.0f, " 0"},
  };
  for (const Case& c : cases) EXPECT_EQ(number_text(c.x), c.text) << "x = " << c.x;
}

TEST(NumberText, PrintedNumberHasOneTrailingBlank) {
  EXPECT_EQ(printed(0.0f), " 0 ");
  EXPECT_EQ(printed(-7.0f), "-7 ");
}

TEST(NumberText, DamagedValuesGiveShortText) {
  for (float x : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                  -std::numeric_limits<float>::infinity()}) {
    std::string t = number_text(x);
    EXPECT_FALSE(t.empty());
    EXPECT_LE(t.size(), 5u);
  }
}

}  // namespace
}  // namespace tq
