// The draw pass: one instanced draw of a grid of cells, 6 vertices per cell,
// with no vertex data, plus the commands that shape its grid and copies.
#include <algorithm>
#include <cstdint>
#include <cmath>
#include <cstring>

#include "gpu/commands.h"
#include "gpu/screen.h"
#include "numeric/numeric.h"
#include "program/bytes.h"
#include "program/fields.h"
#include "gpu/gpu_context.h"
#include "program/validate.h"

namespace fx {
namespace {

using namespace platform::gfx;

constexpr int32_t kPassParametersBytes = 128;  // 17 floats used
constexpr int32_t kGridConstantsBytes = 32;
constexpr int kPassParameterCount = 15;

BufferId EnsureBuffer(GraphicsDevice& device, BufferId& buffer, int32_t recordBytes) {
  if (!buffer) buffer = device.CreateConstantBuffer(ConstantBufferSize(recordBytes));
  return buffer;
}

void BindBoth(GraphicsDevice& device, int slot, BufferId buffer) {
  device.SetConstantBuffer(ShaderStage::Vertex, slot, buffer);
  device.SetConstantBuffer(ShaderStage::Pixel, slot, buffer);
}

// Coarsens the grid with distance; returns the level value for Ainfo.x.
float LevelOfDetail(const DrawState& draw, float depth, int32_t& gridW, int32_t& gridH) {
  const float s = static_cast<float>(std::sqrt(static_cast<double>(depth)));
  float v = s * draw.lodScale + draw.lodBias;
  const float lowest = static_cast<float>(draw.lodMin) - 1.0f;
  v = v > lowest ? v : lowest;  // a value that is not a number takes the lower limit
  if (v > static_cast<float>(draw.lodMax)) v = static_cast<float>(draw.lodMax);
  const int32_t k = static_cast<int32_t>(std::floor(v));
  const int32_t cells = std::max(gridW, gridH);
  const int32_t q = cells > 0 ? draw.textureSize[0] / cells : 0;  // no texture term for an empty grid
  const int32_t e = q > 0 ? numeric::FloorLog2(static_cast<uint32_t>(q)) : 0;  // the truncated log2
  if (k > 0) {
    const int32_t shift = std::min(k, 31);
    gridW >>= shift;
    gridH >>= shift;
  }
  gridW = std::max(gridW, 2);
  gridH = std::max(gridH, 2);
  return v + static_cast<float>(e);
}

}  // namespace

void DrawPassCommand(GpuContext& engine) {
  GpuState& gpu = engine.gpu;
  DrawState& draw = gpu.draw;
  GraphicsDevice& device = *gpu.render.device;
  uint8_t* cmd = engine.interp.cursor;
  draw.lodEnabled = false;
  draw.passCopyTaken = false;
  RunChildren(engine);
  EnsureBuffer(device, draw.passParametersBuffer, kPassParametersBytes);
  const uint16_t width = Read(cmd, cmd::DrawPass::gridWidth), height = Read(cmd, cmd::DrawPass::gridHeight);
  if (width == 0 || height == 0) return;

  const uint8_t copy = Read(cmd, cmd::DrawPass::copy);
  if (copy != 0 && !draw.passCopyTaken) {
    if (copy == 2 && gpu.currentTarget != kScreenTarget && DrawsPictures(engine))
      device.GenerateMips(gpu.targets[gpu.currentTarget].colourView);
    SnapshotCurrentTarget(engine);
    const SamplerId sampler = gpu.render.samplers[draw.copySamplerIndex];
    device.SetShaderView(ShaderStage::Pixel, 0, CurrentColourCopyView(engine));
    device.SetSampler(ShaderStage::Pixel, 0, sampler);
    device.SetShaderView(ShaderStage::Pixel, 1, CurrentDepthCopyView(engine));
    device.SetSampler(ShaderStage::Pixel, 1, sampler);
  }

  // Slot 255 lies past the table: like a slot no ShaderDef filled, it binds nothing.
  static const ShaderSlot kNoSlot;
  const uint8_t slotIndex = Read(cmd, cmd::DrawPass::shader);
  const ShaderSlot& slot = slotIndex < kShaderSlots ? gpu.shaders.slots[slotIndex] : kNoSlot;
  if (slot.Complete()) {
    device.SetShader(ShaderStage::Vertex, slot.vertexShader);
    const int32_t mode = gpu.overrides.pixelShaderMode;
    const ShaderId pixel = mode == 0 ? slot.pixelShader
                           : mode == 1 ? ShaderId{}
                                       : gpu.shaders.slots[std::min(mode - 2, kShaderSlots - 1)].pixelShader;
    device.SetShader(ShaderStage::Pixel, pixel);
  }
  device.SetConstantBuffer(ShaderStage::Vertex, 0, gpu.render.frameConstantsBufferVS);
  device.SetConstantBuffer(ShaderStage::Pixel, 0, gpu.render.frameConstantsBufferPS);

  int32_t gridW = width * draw.gridDensity, gridH = height * draw.gridDensity;
  float parameters[ConstantBufferSize(kPassParametersBytes) / 4] = {};
  parameters[0] = static_cast<float>(gridW);
  parameters[1] = static_cast<float>(gridH);
  for (int i = 0; i < kPassParameterCount; ++i) parameters[2 + i] = static_cast<float>(Read(cmd, cmd::DrawPass::params, i));
  device.UpdateBuffer(draw.passParametersBuffer, parameters);
  BindBoth(device, 1, draw.passParametersBuffer);

  EnsureBuffer(device, draw.gridConstantsBuffer, kGridConstantsBytes);
  float level = engine.objectDepth ? engine.objectDepth(engine.program) : 0.0f;
  if (draw.lodEnabled) {
    level = LevelOfDetail(draw, level, gridW, gridH);
    Write(cmd, cmd::DrawPass::lodWidth, gridW);
    Write(cmd, cmd::DrawPass::lodHeight, gridH);
  }
  const float grid[ConstantBufferSize(kGridConstantsBytes) / 4] = {
      0, 0, 0, 1, level, 0, static_cast<float>(gridW), static_cast<float>(gridH)};
  device.UpdateBuffer(draw.gridConstantsBuffer, grid);
  BindBoth(device, 4, draw.gridConstantsBuffer);

  // Empty grids draw nothing, and so do grids of more vertices than a signed 32-bit
  // count holds (OpenGL takes no larger draw) or than any draw may ask for (it
  // would hold the player on this frame for hours; check warns of such draws).
  const int64_t vertices = int64_t{gridW} * gridH * 6;
  const uint32_t instances = std::max<uint32_t>(1, Read(cmd, cmd::DrawPass::instances));
  if (vertices <= 0 || vertices > INT32_MAX || vertices * instances > kMaxDrawVertices) return;
  if (!DrawsPictures(engine)) return;
  device.DrawInstanced(static_cast<uint32_t>(vertices), instances, 0, 0);
}

void GridLodCommand(GpuContext& engine) {
  const uint8_t* cmd = engine.interp.cursor;
  DrawState& draw = engine.gpu.draw;
  draw.lodEnabled = true;
  draw.lodMin = Read(cmd, cmd::GridLod::lodMin);
  draw.lodMax = Read(cmd, cmd::GridLod::lodMax);
  draw.lodBias = static_cast<float>(Read(cmd, cmd::GridLod::bias) * 0.1);
  draw.lodScale = static_cast<float>(Read(cmd, cmd::GridLod::scale) * 0.1 + 1.0);
}

void GridDensityCommand(GpuContext& engine) { engine.gpu.draw.gridDensity = Read(engine.interp.cursor, cmd::GridDensity::density); }

void CopySamplerCommand(GpuContext& engine) {
  const uint8_t* cmd = engine.interp.cursor;
  engine.gpu.draw.copySamplerIndex = SamplerIndex(Read(cmd, cmd::CopySampler::filter), Read(cmd, cmd::CopySampler::address));
}

}  // namespace fx
