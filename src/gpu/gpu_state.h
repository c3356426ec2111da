// Render-pipeline state that the command handlers share.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/gfx/device.h"

namespace fx {

namespace gfx = platform::gfx;

constexpr int32_t kScreenTarget = -1;
constexpr int kRasterStateCount = 3;
constexpr int kBlendStateCount = 20;
constexpr int kDepthStateCount = 4;
constexpr int kSamplerCount = 13;
constexpr int kShadowSampler = 12;

struct RenderDevice {
  std::unique_ptr<gfx::GraphicsDevice> device;
  gfx::RenderTargetViewId backBufferView;
  gfx::TextureId mainDepthTexture;
  gfx::DepthViewId mainDepthView;
  gfx::ShaderViewId mainDepthShaderView;
  gfx::RasterStateId rasterStates[kRasterStateCount];
  gfx::BlendStateId blendStates[kBlendStateCount];
  gfx::DepthStateId depthStates[kDepthStateCount];
  gfx::SamplerId samplers[kSamplerCount];
  gfx::BufferId frameConstantsBufferVS, frameConstantsBufferPS;
};

constexpr int kShaderSlots = 255;

struct ShaderSlot {
  gfx::ShaderId vertexShader;
  gfx::ShaderId pixelShader;
  bool Complete() const { return vertexShader && pixelShader; }
};

struct ShaderTable {
  ShaderSlot slots[kShaderSlots];
};

struct PassOverrides {
  int32_t cullOverride = 0;     // 0 none; k > 0: CullMode uses cull code k - 1
  int32_t pixelShaderMode = 0;  // 0 own pixel shader; 1 none; k >= 2: slot k - 2
  int32_t copyMode = 0;
};

struct GpuState {
  RenderDevice render;
  ShaderTable shaders;
  int32_t screenWidth = 0, screenHeight = 0;
  float screenAspect = 0.0f;         // width / height
  float screenAspectInverse = 0.0f;  // height / width
  int32_t currentTarget = kScreenTarget;
  PassOverrides overrides;
};

}  // namespace fx
