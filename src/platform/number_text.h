// The decimal form of a number as the game shows it: 7 significant digits,
// a leading blank for numbers not below 0, scientific form for large and
// very small values ("12" -> " 12", 0.5 -> " .5", 12345678 -> " 1.234568E+07").
#pragma once

#include <string>

namespace tq {

std::string number_text(float x);

}  // namespace tq
