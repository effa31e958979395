#include "platform/web/app.h"

#include <emscripten.h>

#include "platform/web/files.h"
#include "platform/web/web_backend.h"

EM_JS(void, tq_js_ended, (), { TQ.ended(); });

namespace tq {

int run_web(const std::function<void(Platform&)>& game) {
  // Lives as long as the page: its handlers may still call in after the end.
  static WebBackend backend;
  start_web_folder();  // the folder as the browser keeps it
  {
    Platform platform(backend);
    try {
      game(platform);
    } catch (const ProgramEnd&) {
    }
    platform.close_all_files();
  }
  backend.request_end();  // keys from now on reach nothing
  backend.draw();         // the last page stays
  tq_js_ended();
  return 0;
}

}  // namespace tq
