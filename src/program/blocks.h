// Structure commands: the first-frame section, blocks, calls and time windows.
#pragma once

namespace fx {

struct Engine;

void ProjectStartCommand(Engine& engine);
void FrameStartCommand(Engine& engine);
void BlockCommand(Engine& engine);
void ReturnCommand(Engine& engine);
void CallCommand(Engine& engine);

}  // namespace fx
