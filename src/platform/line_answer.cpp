#include "platform/line_answer.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace tq {

// ---- text answers -----------------------------------------------------------

bool text_answer_ok(std::string_view answer) {
  if (answer.empty()) return true;
  if (answer.front() == '"') {
    std::size_t close = answer.find('"', 1);
    return close == std::string_view::npos || close + 1 == answer.size();
  }
  return answer.find(',') == std::string_view::npos;
}

std::string text_answer_value(std::string_view answer) {
  if (answer.empty() || answer.front() != '"') return std::string(answer);
  answer.remove_prefix(1);
  if (!answer.empty() && answer.back() == '"') answer.remove_suffix(1);
  return std::string(answer);
}

// ---- number answers ---------------------------------------------------------

namespace {

constexpr double kFloatMax = std::numeric_limits<float>::max();

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The value of a hexadecimal, octal or base-2 digit, or -1.
int digit_value(char c, int base) {
  int v = -1;
  if (is_digit(c)) v = c - '0';
  else if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
  else if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
  return v < base ? v : -1;
}

// "&H", "&O" or "&B" (either case) followed by digits of that base.
std::optional<float> based_value(std::string_view answer) {
  if (answer.size() == 1) return 0.0f;  // "&" alone: the start of the form
  int base = 0;
  switch (answer[1]) {
    case 'H': case 'h': base = 16; break;
    case 'O': case 'o': base = 8; break;
    case 'B': case 'b': base = 2; break;
    default: return std::nullopt;
  }
  double value = 0;
  for (char c : answer.substr(2)) {
    int d = digit_value(c, base);
    if (d < 0) return std::nullopt;
    value = value * base + d;
    if (value > kFloatMax) return std::nullopt;
  }
  return static_cast<float>(value);
}

}  // namespace

std::optional<float> number_answer_value(std::string_view answer) {
  if (answer.empty()) return 0.0f;
  if (answer.front() == '&') return based_value(answer);

  // [-]digits[.digits][E[+|-]digits], any part after the first possibly cut short.
  std::size_t i = 0;
  auto digits = [&] {
    std::size_t start = i;
    while (i < answer.size() && is_digit(answer[i])) ++i;
    return i - start;
  };
  const bool negative = answer[0] == '-';
  if (negative) ++i;
  const std::size_t whole_start = i;
  const std::size_t whole = digits();
  if (whole > 1 && answer[whole_start] == '0') return std::nullopt;  // "05": a leading 0 stands alone
  std::size_t mantissa_digits = whole;
  if (i < answer.size() && answer[i] == '.') {
    ++i;
    mantissa_digits += digits();
  }
  const std::size_t mantissa_end = i;
  std::size_t exponent_digits = 0;
  bool exponent_negative = false;
  if (i < answer.size() && (answer[i] == 'E' || answer[i] == 'e')) {
    if (mantissa_digits == 0) return std::nullopt;
    ++i;
    if (i < answer.size() && (answer[i] == '+' || answer[i] == '-')) exponent_negative = answer[i++] == '-';
    exponent_digits = digits();
  }
  if (i != answer.size()) return std::nullopt;
  if (mantissa_digits == 0) return 0.0f;  // "-", ".", "-."

  // The missing parts count 0: "1." is 1, "2E" and "2E-" are 2.
  std::string text(answer.substr(negative ? 1 : 0, mantissa_end - (negative ? 1 : 0)));
  if (exponent_digits > 0)
    text += std::string(exponent_negative ? "e-" : "e") + std::string(answer.substr(answer.size() - exponent_digits));
  double value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
  if (ec == std::errc::result_out_of_range) {
    // The mantissa alone always fits a double, so only the exponent can
    // carry it out of range: far below zero it is 0, far above too large.
    if (!exponent_negative) return std::nullopt;
    value = 0;
  } else if (ec != std::errc() || end != text.data() + text.size()) {
    return std::nullopt;
  }
  if (value > kFloatMax) return std::nullopt;
  float result = static_cast<float>(value);
  if (result == 0.0f) return 0.0f;
  return negative ? -result : result;
}

}  // namespace tq
