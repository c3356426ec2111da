// Pipeline state and texture bindings between and within draw passes.
#include <algorithm>

#include "gpu/commands.h"
#include "program/bytes.h"
#include "program/fields.h"
#include "gpu/gpu_context.h"

namespace fx {

using namespace platform::gfx;

// Picks one of the prebuilt blend states by mode * 5 + operation, wrapped into 0..255: mode 2 with
// operation 3 gives 13. The blend factor is zero and the sample mask lets every sample through.
void BlendModeCommand(GpuContext& engine) {
  const uint8_t* cmd = engine.interp.cursor;
  const int index = (Read(cmd, cmd::BlendMode::mode) * 5 + Read(cmd, cmd::BlendMode::operation)) % 256;
  const float zero[4] = {0, 0, 0, 0};
  engine.gpu.render.device->SetBlendState(engine.gpu.render.blendStates[index], zero, 0xFFFFFFFF);
}

// The depth byte indexes the depth-state table directly; the stencil reference is 1.
void DepthModeCommand(GpuContext& engine) {
  engine.gpu.render.device->SetDepthState(engine.gpu.render.depthStates[Read(engine.interp.cursor, cmd::DepthMode::depth)], 1);
}

void CullModeCommand(GpuContext& engine) {
  // A positive cullOverride, stored by PassOptions, replaces the command's own code with override
  // - 1 (override 3 gives code 2); zero or less keeps the command's code. The callback, when set,
  // hears the code actually used.
  const int32_t override = engine.gpu.overrides.cullOverride;
  const int code = override > 0 ? override - 1 : Read(engine.interp.cursor, cmd::CullMode::cull);
  engine.gpu.render.device->SetRasterState(engine.gpu.render.rasterStates[code]);
  if (engine.cullChanged) engine.cullChanged(engine.program, code);
}

// Later CullMode and TextureBind commands read these stored values instead of their own bytes
// where the overrides apply.
void PassOptionsCommand(GpuContext& engine) {
  const uint8_t* cmd = engine.interp.cursor;
  PassOverrides& o = engine.gpu.overrides;
  o.cullOverride = Read(cmd, cmd::PassOptions::cullOverride);
  o.pixelShaderMode = Read(cmd, cmd::PassOptions::pixelShaderMode);
  o.copyMode = Read(cmd, cmd::PassOptions::copyMode);
}

void TextureBindCommand(GpuContext& engine) {
  GpuState& gpu = engine.gpu;
  GraphicsDevice& device = *gpu.render.device;
  const uint8_t* cmd = engine.interp.cursor;
  const uint8_t n = Read(cmd, cmd::TextureBind::registerIndex), filter = Read(cmd, cmd::TextureBind::filter),
                stages = Read(cmd, cmd::TextureBind::stages), source = Read(cmd, cmd::TextureBind::source);
  // Filter 3 always takes the shadow sampler and ignores the address byte.
  const SamplerId sampler = gpu.render.samplers[filter == 3 ? kShadowSampler : SamplerIndex(filter, Read(cmd, cmd::TextureBind::address))];

  // Sources 2 and 3 sample a copy of the current target; in copy modes 0 and 2 that copy is
  // refreshed here first, so it holds what has been drawn so far.
  if (source >= 2 && (gpu.overrides.copyMode == 0 || gpu.overrides.copyMode == 2)) {
    SnapshotCurrentTarget(engine);
    gpu.draw.passCopyTaken = true;
  }
  const RenderTarget& target = gpu.targets[Read(cmd, cmd::TextureBind::target)];
  ShaderViewId view;
  switch (source) {
    case 0: view = target.colourView; break;
    case 1: view = target.depthShaderView; break;
    case 2: view = CurrentColourCopyView(engine); break;
    case 3: view = CurrentDepthCopyView(engine); break;
    // A source above 3 binds nothing and leaves the texture size alone.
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
  // Only a target's own colour view records a size: the larger side, e.g. 256 for a 256 x 128
  // target.
  if (source == 0) gpu.draw.textureSize[n] = static_cast<int32_t>(std::max(target.height, target.width));
}

}  // namespace fx
