#include "platform/number_text.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace tq {

std::string number_text(float x) {
  const double d = static_cast<double>(x);
  const std::string sign = std::signbit(d) ? "-" : " ";
  // Only a damaged file can bring these; show something short.
  if (std::isnan(d)) return " NaN";
  if (std::isinf(d)) return sign + "Inf";

  // Seven significant digits, rounded to the nearest: "d.ddddddE+xx".
  char sci[32];
  std::snprintf(sci, sizeof sci, "%.6E", std::fabs(d));
  std::string digits{sci[0]};
  digits.append(sci + 2, 6);
  const int exponent = std::atoi(sci + 9);

  const std::size_t last = digits.find_last_not_of('0');
  if (last == std::string::npos) return " 0";
  digits.erase(last + 1);
  const int count = static_cast<int>(digits.size());

  std::string out = sign;
  if (exponent >= 7 || exponent - count < -8) {
    out += digits[0];
    if (count > 1) out += "." + digits.substr(1);
    char tail[16];
    std::snprintf(tail, sizeof tail, "E%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
    return out + tail;
  }

  // Fixed point with max(count - exponent - 1, 0) decimals; no "0" before the point.
  if (exponent < 0) return out + "." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
  const auto whole = static_cast<std::size_t>(exponent) + 1;
  if (digits.size() <= whole) return out + digits + std::string(whole - digits.size(), '0');
  return out + digits.substr(0, whole) + "." + digits.substr(whole);
}

}  // namespace tq
