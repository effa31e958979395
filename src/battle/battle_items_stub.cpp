// The battle item screen, not built yet; removed when it is built.
#include "frame/screens.h"

namespace tq {

Screen battle_items(Game&) { return Screen::End; }

}  // namespace tq
