// Render commands: targets and copies, target selection, pipeline state and
// texture bindings, and the draw pass.
#pragma once

#include <cstdint>

#include "platform/gfx/device.h"

namespace fx {

struct Engine;

void TargetDefCommand(Engine& engine);
void TargetSelectCommand(Engine& engine);
void ScreenSelectCommand(Engine& engine);
void ClearCommand(Engine& engine);
void MipGenerateCommand(Engine& engine);
void TargetListCommand(Engine& engine);
void TargetListAddCommand(Engine& engine);
void TargetListSelectCommand(Engine& engine);
void BlendModeCommand(Engine& engine);
void DepthModeCommand(Engine& engine);
void CullModeCommand(Engine& engine);
void PassOptionsCommand(Engine& engine);
void TextureBindCommand(Engine& engine);
void DrawPassCommand(Engine& engine);
void GridLodCommand(Engine& engine);
void GridDensityCommand(Engine& engine);
void CopySamplerCommand(Engine& engine);

// The copy pool's entries, one colour copy per format and size code and one depth
// copy per size code, are made the first time they are asked for, cleared as a
// creation at start-up would leave them: a project pays only for the copies it uses.
// An index outside the pool gives no view.
platform::gfx::ShaderViewId ColourCopyView(Engine& engine, int copyIndex);
platform::gfx::ShaderViewId DepthCopyView(Engine& engine, int sizeCode);
// Copies the current render target (or the back buffer and main depth) into its copies.
void SnapshotCurrentTarget(Engine& engine);

struct TargetSize {
  int32_t width, height, mipLevels, mipCount;
};
// Size, texture mip levels and mips with views of a size code on this screen.
TargetSize SizeOfCode(int sizeCode, int32_t screenWidth, int32_t screenHeight);

}  // namespace fx
