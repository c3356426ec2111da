// The running program's own file: a packed player finds its project at its end.
#pragma once

#include <cstdio>

namespace fx::platform {

// The executable's file opened for reading (binary), null when it cannot be.
std::FILE* OpenOwnExecutable();

}  // namespace fx::platform
