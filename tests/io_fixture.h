// The platform over the headless backend in a fresh folder of its own: what
// the platform tests of the page, keys, pauses, line input and the error box
// start from.
#pragma once

#include "platform/headless_backend.h"
#include "platform/platform.h"
#include "support.h"

namespace tq::test {

struct Io {
  TempFolder folder;
  HeadlessBackend backend{folder.path()};
  Platform io{backend};
};

}  // namespace tq::test
