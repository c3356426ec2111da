#include "platform/executable.h"

namespace fx::platform {

// The kernel's link to the executable: right even when it was started through
// another link or its folder was renamed since.
std::FILE* OpenOwnExecutable() { return std::fopen("/proc/self/exe", "rb"); }

}  // namespace fx::platform
