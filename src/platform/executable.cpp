#include "platform/executable.h"

namespace fx::platform {

// The kernel's link to the executable: right even when it was started through
// another link or its folder was renamed since.
std::filesystem::path OwnExecutable() { return "/proc/self/exe"; }

}  // namespace fx::platform
