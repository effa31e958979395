// placeholder until the real rule lands
#include "platform/number_text.h"
#include <cstdio>
namespace tq {
std::string number_text(float x) { char b[64]; std::snprintf(b, sizeof b, "%s%g", x < 0 ? "" : " ", static_cast<double>(x)); return b; }
}  // namespace tq
