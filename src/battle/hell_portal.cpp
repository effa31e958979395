// The hell portal: the player chooses the layer of hell to fight on.
#include <string_view>

#include "frame/screens.h"

namespace tq {

namespace {

struct LayerKey {
  std::string_view key;
  float layer;
  float highest_level;  // the layer is closed above this level; < 0: never
  std::string_view closed;
};

constexpr LayerKey kLayerKeys[] = {
    {"1", 1, 6, "layer 1 is closed! can't enter!"},
    {"2", 2, 12, "layer 2 is closed! can't enter!"},
    {"3", 3, -1, ""},
    {"4", 4, -1, ""},
    {"5", 5, -1, ""},
};

}  // namespace

Screen hell_portal(Game& g) {
  State& s = g.s;
  // The colours stay those of the main screen.
  g.io.clear_screen();
  g.io.print({"enter portal to hell and choose fighting layer"});
  g.io.print({"1 - layer 1"});
  g.io.print({"2 - layer 2"});
  g.io.print({"3 - layer 3"});
  g.io.print({"4 - layer 4"});
  g.io.print({"5 - layer 5: fight satan"});
  g.io.print({"space - back to main screen"});
  for (;;) {
    s.key = g.io.read_key();
    if (s.key == " ") return Screen::Main;
    for (const LayerKey& row : kLayerKeys) {
      if (s.key != row.key) continue;
      if (row.highest_level >= 0 && s.player.level > row.highest_level) {
        g.io.print({row.closed});
        g.io.pause(5);
        return Screen::Main;
      }
      s.enemy.layer = row.layer;
      return Screen::EnemySpawn;
    }
  }
}

}  // namespace tq
