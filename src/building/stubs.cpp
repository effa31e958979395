// Screens of this subsystem not built yet; each is removed as it is built.
#include "frame/screens.h"

namespace tq {


}  // namespace tq
