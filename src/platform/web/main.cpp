// Tamberlow Quillmark in the browser: the same game over the web backend.
#include "frame/screens.h"
#include "platform/web/app.h"

int main() {
  return tq::run_web([](tq::Platform& io) {
    tq::Game game{tq::State{}, io};
    tq::run_game(game, tq::Screen::Title);
  });
}
