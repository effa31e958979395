// Tamberlow Quillmark: the platform starts, and the game runs from the title
// screen on a thread of its own until the program ends.
#include "frame/screens.h"
#include "platform/host/app.h"

int main(int argc, char** argv) {
  return tq::run_host(argc, argv, [](tq::Platform& io) {
    tq::Game game{tq::State{}, io};
    tq::run_game(game, tq::Screen::Title);
  });
}
