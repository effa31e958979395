// Whether the program's sound device opens on this machine: exit code 0, or
// the program's own exit code for a failed start (111: no device, 222: no
// context on it). scripts/play.sh runs it before the game, with its output
// (and the sound libraries' complaints) thrown away.
#include "platform/host/sound.h"

int main() {
  tq::HostSound sound;
  const int code = sound.open();
  sound.close();
  return code;
}
