// The title screen: the player's name, then a load or a new game.
#include "frame/save_files.h"
#include "frame/screens.h"

namespace tq {

Screen title_screen(Game& g) {
  State& s = g.s;
  g.io.clear_screen();
  g.io.set_colors(15);  // the foreground alone: the background stays
  s.play.continues = 12;
  g.io.print({"Tamberlow Quillmark"});
  g.io.print({"NOTE: continues and score is not saved from previous plays!"});
  s.play.player_name = g.io.input_text("enter a save player name");
  s.save_files.text_file = s.play.player_name + " qmk save a.dat";
  s.save_files.binary_file = s.play.player_name + " qmk save b.dat";
  g.io.file_pair(s.save_files.text_file, s.save_files.binary_file);
  // Only the text save file decides between a load and a new game.
  if (g.io.file_exists(s.save_files.text_file))
    load_game(g);
  else
    new_game(g);
  return Screen::Main;
}

}  // namespace tq
