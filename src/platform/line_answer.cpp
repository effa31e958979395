// placeholder until the real rules land
#include "platform/line_answer.h"
#include <cstdlib>
namespace tq {
bool text_answer_ok(std::string_view a) { return a.find(',') == std::string_view::npos; }
std::string text_answer_value(std::string_view a) { return std::string(a); }
std::optional<float> number_answer_value(std::string_view a) { return std::strtof(std::string(a).c_str(), nullptr); }
}  // namespace tq
