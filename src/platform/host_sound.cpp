// placeholder until the sound device lands
#include "platform/host_sound.h"
namespace tq {
struct HostSound::Impl {};
HostSound::HostSound() = default;
HostSound::~HostSound() = default;
int HostSound::open() { return 0; }
std::int64_t HostSound::queue(std::vector<std::int16_t>) { return 0; }
void HostSound::close() {}
}  // namespace tq
