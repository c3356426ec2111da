#include "gpu/screen.h"

#include "program/engine.h"

namespace fx {

// The device calls join these once the graphics device is part of the engine.
void SelectScreen(Engine& engine) { engine.gpu.currentTarget = kScreenTarget; }
void ClearMainDepth(Engine&) {}
void PresentFrame(Engine&) {}

}  // namespace fx
