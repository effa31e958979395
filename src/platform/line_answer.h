// The rules that line input applies to a typed answer after each character.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tq {

// A text answer: any characters, but a comma only inside quotes; a quote as
// the first character opens a quoted answer, the next quote closes it and
// nothing may follow. True when `answer` (possibly unfinished) is acceptable.
bool text_answer_ok(std::string_view answer);
// The value of an acceptable text answer: the quotes of a quoted answer removed.
std::string text_answer_value(std::string_view answer);

// A number answer: [-]digits[.digits][E[+|-]digits] with a leading 0 only as
// the whole part before the point, or &H/&O/&B (either case) and digits.
// Unfinished forms ("-", "1.", ".", "2E", "&H") are acceptable and count 0
// for the missing part. Returns the value, or nothing when the answer is
// not acceptable (including a value outside the 4-byte float range).
std::optional<float> number_answer_value(std::string_view answer);

}  // namespace tq
