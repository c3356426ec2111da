// The fxtool commands; each takes its own argv (argv[0] is the command name).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace fx::tools {

int Check(int argc, char** argv);

// Reads a whole file; false with a message when it cannot.
bool ReadFile(const std::string& path, std::vector<uint8_t>& bytes, std::string& error);

}  // namespace fx::tools
