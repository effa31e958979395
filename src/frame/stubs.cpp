// Screens of this subsystem not built yet; each is removed as it is built.
#include "frame/screens.h"

namespace tq {

Screen title_screen(Game&) { return Screen::End; }
Screen main_screen(Game&) { return Screen::End; }
Screen stats_screen(Game&) { return Screen::End; }
Screen high_score_table(Game&) { return Screen::End; }

}  // namespace tq
