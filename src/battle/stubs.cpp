// Screens of this subsystem not built yet; each is removed as it is built.
#include "frame/screens.h"

namespace tq {

Screen hell_portal(Game&) { return Screen::End; }
Screen enemy_spawn(Game&) { return Screen::End; }
Screen spawn_by_kind(Game&) { return Screen::End; }
Screen spell_redraw(Game&) { return Screen::End; }
Screen spawn_end(Game&) { return Screen::End; }
Screen battle_round(Game&) { return Screen::End; }
Screen battle_screen(Game&) { return Screen::End; }
Screen battle_keys(Game&) { return Screen::End; }
Screen escape(Game&) { return Screen::End; }
Screen attack(Game&) { return Screen::End; }
Screen cast(Game&) { return Screen::End; }
Screen enemy_step(Game&) { return Screen::End; }
Screen victory(Game&) { return Screen::End; }

}  // namespace tq
