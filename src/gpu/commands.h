// Render commands: targets and copies, target selection, pipeline state and
// texture bindings, and the draw pass.
#pragma once

#include <cstdint>

#include "platform/gfx/device.h"

namespace fx {

struct GpuContext;

void TargetDefCommand(GpuContext& engine);
void TargetSelectCommand(GpuContext& engine);
void ScreenSelectCommand(GpuContext& engine);
void ClearCommand(GpuContext& engine);
void MipGenerateCommand(GpuContext& engine);
void TargetListCommand(GpuContext& engine);
void TargetListAddCommand(GpuContext& engine);
void TargetListSelectCommand(GpuContext& engine);
void BlendModeCommand(GpuContext& engine);
void DepthModeCommand(GpuContext& engine);
void CullModeCommand(GpuContext& engine);
void PassOptionsCommand(GpuContext& engine);
void TextureBindCommand(GpuContext& engine);
void DrawPassCommand(GpuContext& engine);
void GridLodCommand(GpuContext& engine);
void GridDensityCommand(GpuContext& engine);
void CopySamplerCommand(GpuContext& engine);

// The copy pool's entries, one colour copy per format and size code and one depth
// copy per size code, are made the first time they are asked for, cleared as a
// creation at start-up would leave them: a project pays only for the copies it uses.
// An index outside the pool gives no view.
platform::gfx::ShaderViewId ColourCopyView(GpuContext& engine, int copyIndex);
platform::gfx::ShaderViewId DepthCopyView(GpuContext& engine, int sizeCode);
// The copies of the current render target (or of the back buffer and main depth).
platform::gfx::ShaderViewId CurrentColourCopyView(GpuContext& engine);
platform::gfx::ShaderViewId CurrentDepthCopyView(GpuContext& engine);
// Copies the current render target (or the back buffer and main depth) into its copies.
void SnapshotCurrentTarget(GpuContext& engine);

struct TargetSize {
  int32_t width, height, mipLevels, mipCount;
};
// Size, texture mip levels and mips with views of a size code on this screen.
TargetSize SizeOfCode(int sizeCode, int32_t screenWidth, int32_t screenHeight);

}  // namespace fx
