// placeholder until the synthesis lands
#include "platform/tune.h"
namespace tq {
Tune build_tune(std::string_view notes) { Tune t; for (char c : notes) if (c != ' ') ++t.notes; t.samples.assign(static_cast<std::size_t>(t.notes) * 44100, 0); return t; }
}  // namespace tq
