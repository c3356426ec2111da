// Structure commands: the first-frame section, blocks, calls and time windows.
#pragma once

namespace fx {

struct Program;

void ProjectStartCommand(Program& engine);
void FrameStartCommand(Program& engine);
void BlockCommand(Program& engine);
void ReturnCommand(Program& engine);
void CallCommand(Program& engine);

}  // namespace fx
