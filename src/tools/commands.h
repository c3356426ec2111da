// The fxtool commands. Each describes its command line in a CommandDesc whose
// run function receives the parsed arguments.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/options.h"

namespace fx::tools {

extern const CommandDesc kAsmCommand;
extern const CommandDesc kDisCommand;
extern const CommandDesc kCheckCommand;
extern const CommandDesc kPackCommand;
extern const CommandDesc kLiveCommand;
extern const CommandDesc kPlayCommand;
extern const CommandDesc kRenderCommand;
extern const CommandDesc kSchemaCommand;

// Whole-file reads and writes; false with a message when they fail.
bool ReadFile(const std::string& path, std::vector<uint8_t>& bytes, std::string& error);
bool ReadText(const std::string& path, std::string& text, std::string& error);
bool WriteFile(const std::string& path, const void* data, size_t size, std::string& error);
// A folder as an absolute path with every link and ".." resolved.
std::string ResolveFolder(const std::string& folder);
// folder (resolved by ResolveFolder) / path with every link and ".." resolved,
// into resolved; true when it lies in folder or below (a project's own files).
bool ResolveInside(const std::string& folder, const std::string& path, std::string& resolved);

}  // namespace fx::tools
