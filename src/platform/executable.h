// The running program's own file: a packed player finds its project at its end.
#pragma once

#include <filesystem>

namespace fx::platform {

std::filesystem::path OwnExecutable();

}  // namespace fx::platform
