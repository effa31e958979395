// The window tests' demo (tests/window/probe_demo.cpp) over the web backend,
// for the web key tests: the same script, keys and pauses. A pause reports
// when the first key went down during it on the page's own clock
// (performance.now(), the clock of the backend's now_ms()), as the key
// reached the program: the page has no second thread to watch the
// key-press signal.
#include <emscripten.h>

#include <cmath>
#include <string>

#include "platform/web/app.h"
#include "probe_demo.h"

namespace {

// Every key that reaches the program from the page counts (downs), and the
// first since the last clear is timed (keyAt, in the page's milliseconds;
// -1: none), at the moment the program receives it: the page's key handler
// resumes the game at once, before any later listener of the event runs.
EM_JS(void, tq_probe_watch_keys, (), {
  window.tqProbe = {keyAt : -1, downs : 0};
  // The export rebinds itself at its first call: the watch stays in front.
  var give = Module._tq_web_key;
  var watch = function(kind, code, ctrl, alt) {
    window.tqProbe.downs++;
    if (window.tqProbe.keyAt < 0) window.tqProbe.keyAt = performance.now();
    return give(kind, code, ctrl, alt);
  };
  Object.defineProperty(Module, '_tq_web_key', {
    configurable : true,
    get : function() { return watch; },
    set : function(f) { give = f; }
  });
});
EM_JS(void, tq_probe_clear_key, (), { window.tqProbe.keyAt = -1; });
// Whether a timed pause runs now, for a test to send its key at once.
EM_JS(void, tq_probe_pausing, (int on), { window.tqProbe.pausing = on != 0; });
EM_JS(double, tq_probe_key_at, (), { return window.tqProbe.keyAt; });

std::string timed_pause(tq::Platform& io) {
  tq::Console& console = io.console();
  console.clear_key_signal();  // an earlier key is not this pause's
  tq_probe_clear_key();
  const double start = emscripten_get_now();
  tq_probe_pausing(1);
  io.pause(3);
  tq_probe_pausing(0);
  const double end = emscripten_get_now();
  const double key_at = tq_probe_key_at();
  std::string report = "paused " + std::to_string(std::lround(end - start)) + " ms, ";
  if (console.key_signal() && key_at >= start) return report + "key at " + std::to_string(std::lround(key_at - start)) + " ms";
  return report + "no key";
}

}  // namespace

int main() {
  tq_probe_watch_keys();
  return tq::run_web([](tq::Platform& io) { tq::window_test::demo(io, timed_pause); });
}
