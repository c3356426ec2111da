// Pipeline state and texture bindings between and within draw passes.
#include <algorithm>

#include "gpu/commands.h"
#include "program/bytes.h"
#include "program/engine.h"

namespace fx {

using namespace platform::gfx;

void BlendModeCommand(Engine& engine) {
  const uint8_t* cmd = engine.interp.cursor;
  const int index = (ReadU8(cmd, 1) * 5 + ReadU8(cmd, 2)) % 256;
  const float zero[4] = {0, 0, 0, 0};
  engine.gpu.render.device->SetBlendState(engine.gpu.render.blendStates[index], zero, 0xFFFFFFFF);
}

void DepthModeCommand(Engine& engine) {
  engine.gpu.render.device->SetDepthState(engine.gpu.render.depthStates[ReadU8(engine.interp.cursor, 1)], 1);
}

void CullModeCommand(Engine& engine) {
  const int32_t override = engine.gpu.overrides.cullOverride;
  const int code = override > 0 ? override - 1 : ReadU8(engine.interp.cursor, 1);
  engine.gpu.render.device->SetRasterState(engine.gpu.render.rasterStates[code]);
  float* cull = engine.scene.object.cull;
  cull[0] = static_cast<float>(code);
  cull[1] = cull[2] = cull[3] = 0.0f;
}

void PassOptionsCommand(Engine& engine) {
  const uint8_t* cmd = engine.interp.cursor;
  PassOverrides& o = engine.gpu.overrides;
  o.cullOverride = ReadU8(cmd, 1);
  o.pixelShaderMode = ReadU8(cmd, 2);
  o.copyMode = ReadU8(cmd, 4);
}

void TextureBindCommand(Engine& engine) {
  GpuState& gpu = engine.gpu;
  GraphicsDevice& device = *gpu.render.device;
  const uint8_t* cmd = engine.interp.cursor;
  const uint8_t n = ReadU8(cmd, 1), filter = ReadU8(cmd, 3), stages = ReadU8(cmd, 5), source = ReadU8(cmd, 6);
  const SamplerId sampler = gpu.render.samplers[filter == 3 ? kShadowSampler : filter * 4 + ReadU8(cmd, 4)];

  if (source >= 2 && (gpu.overrides.copyMode == 0 || gpu.overrides.copyMode == 2)) {
    SnapshotCurrentTarget(engine);
    gpu.draw.passCopyTaken = true;
  }
  const bool screen = gpu.currentTarget == kScreenTarget;
  const RenderTarget* current = screen ? nullptr : &gpu.targets[gpu.currentTarget];
  const RenderTarget& target = gpu.targets[ReadU8(cmd, 2)];
  ShaderViewId view;
  switch (source) {
    case 0: view = target.colourView; break;
    case 1: view = target.depthShaderView; break;
    case 2: view = ColourCopyView(engine, screen ? kScreenSizeCode : current->copyIndex); break;
    case 3: view = DepthCopyView(engine, screen ? kScreenSizeCode : current->sizeCode); break;
    default: return;
  }
  // Stage byte 2 means both stages for every source; only the colour view of a
  // target ever used it, and no other reading of it binds anything useful.
  if (stages == 1 || stages == 2) {
    device.SetShaderView(ShaderStage::Vertex, n, view);
    device.SetSampler(ShaderStage::Vertex, n, sampler);
  }
  if (stages == 0 || stages == 2) {
    device.SetShaderView(ShaderStage::Pixel, n, view);
    device.SetSampler(ShaderStage::Pixel, n, sampler);
  }
  if (source == 0) gpu.draw.textureSize[n] = static_cast<int32_t>(std::max(target.height, target.width));
}

}  // namespace fx
