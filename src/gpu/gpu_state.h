// Render-pipeline state that the command handlers share.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/gfx/device.h"
#include "platform/gfx/shader_code.h"
#include "program/limits.h"

namespace fx {

struct Program;
namespace gfx = platform::gfx;

constexpr int32_t kScreenTarget = -1;
constexpr int kRasterStateCount = 3;
constexpr int kBlendStateCount = 20;
constexpr int kDepthStateCount = 4;
constexpr int kShadowSampler = 12;
constexpr int kSamplerAddressCodes = 4;
// The sampler of a filter code and an address code (the shadow sampler follows the twelve).
constexpr int SamplerIndex(int filter, int address) { return filter * kSamplerAddressCodes + address; }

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
  gfx::BufferId frameConstantsBufferVS, frameConstantsBufferPS;  // one buffer: both stages read the same bytes
};

constexpr int kShaderSlots = 255;

struct ShaderSlot {
  gfx::ShaderId vertexShader;
  gfx::ShaderId pixelShader;
  bool compiled = false;  // textHash names the text last compiled into this slot
  uint64_t textHash = 0;
  bool Complete() const { return vertexShader && pixelShader; }
};

// Told of every compile that fails, with the compiler's messages. The player
// sets none (HLSL errors are silent); the tools report them to the author.
struct ShaderErrorSink {
  void (*compileFailed)(void* context, const Program& engine, int slot, const char* source,
                        gfx::ShaderStage stage, std::string_view messages) = nullptr;
  void* context = nullptr;
};

// Both stages of one assembled text, as the compiler gave them; a failed vertex
// stage leaves the pixel stage uncompiled.
struct CompiledText {
  gfx::ShaderCode vertex, pixel;
};

// Translations by the hash of the assembled text. A text is compiled once,
// whether it compiled or failed, however many slots or frames ask for it. The
// results do not depend on the device, so they outlive it.
constexpr size_t kTranslationCacheEntries = 1024;  // far above a project's 254 texts
// The tools translate texts it lacks with `translate`; a player has no
// translator and fills it beforehand from the shaders stored with its project.
struct TranslationCache {
  std::unordered_map<uint64_t, CompiledText> texts;
  gfx::HlslTranslator translate = nullptr;
  std::string assembled;  // the assembled-source buffer, kept between compiles
  int64_t compiles = 0;   // texts given to the compiler
};

struct ShaderTable {
  ShaderSlot slots[kShaderSlots];
  ShaderErrorSink errorSink;
};

constexpr int kMaxTargetMips = 16;
static_assert(TargetMipViews(6) <= kMaxTargetMips);
constexpr int kCubeFaces = 6;
constexpr int kFormatCodes = 4;
constexpr int kSizeCodes = 10;
constexpr int kScreenSizeCode = 7;  // the copies that match the back buffer and the main depth buffer

struct RenderTarget {
  gfx::TextureId colourTexture;
  gfx::ShaderViewId colourView;
  float width = 0, height = 0;
  int32_t cubeFlag = 0;
  uint8_t formatCode = 0;
  int32_t mipCount = 0;
  gfx::RenderTargetViewId renderViews[kMaxTargetMips][kCubeFaces];
  gfx::TextureId depthTexture;
  gfx::DepthViewId depthViews[kMaxTargetMips];
  gfx::ShaderViewId depthShaderView;
  uint8_t copyIndex = 0;
  uint8_t sizeCode = 0;
  int32_t currentMip = 0;
  gfx::RenderTargetViewId listView;  // made by the first TargetListAdd of this target
};

struct CopyPool {
  gfx::TextureId colourCopies[kFormatCodes * kSizeCodes];
  gfx::ShaderViewId colourCopyViews[kFormatCodes * kSizeCodes];
  gfx::TextureId depthCopies[kSizeCodes];
  gfx::ShaderViewId depthCopyViews[kSizeCodes];
};

static_assert(kMaxListedTargets == gfx::kMaxColourOutputs);

struct TargetList {
  gfx::RenderTargetViewId views[gfx::kMaxColourOutputs];
  int32_t count = 0;
};

constexpr int kTextureRegisters = gfx::kMaxSamplers;  // t n always comes with s n

struct DrawState {
  int32_t gridDensity = 1;
  int32_t copySamplerIndex = 0;
  bool lodEnabled = false;
  uint8_t lodMin = 0, lodMax = 0;
  float lodScale = 0, lodBias = 0;
  bool passCopyTaken = false;
  gfx::BufferId passParametersBuffer;
  gfx::BufferId gridConstantsBuffer;
  gfx::BufferId objectConstantsBuffer;
  gfx::BufferId materialBufferVS, materialBufferPS;  // one buffer, as for the frame constants
  gfx::BufferId audioDataBuffer;  // b10, made by the first upload of the audio data
  int32_t textureSize[kTextureRegisters] = {};
};

struct PassOverrides {
  int32_t cullOverride = 0;     // 0 none; k > 0: CullMode uses cull code k - 1
  int32_t pixelShaderMode = 0;  // 0 own pixel shader; 1 none; k >= 2: slot k - 2
  int32_t copyMode = 0;
};

class ShaderCache;

struct GpuState {
  RenderDevice render;
  ShaderTable shaders;
  RenderTarget targets[kMaxTargets];
  CopyPool copies;
  TargetList targetList;
  DrawState draw;
  int32_t screenWidth = 0, screenHeight = 0;
  float screenAspect = 0.0f;         // width / height
  float screenAspectInverse = 0.0f;  // height / width
  int32_t currentTarget = kScreenTarget;
  PassOverrides overrides;
  ShaderCache* shaderCache = nullptr;  // set by a player that reloads projects; not owned
  // Runs to come whose draws and mip generations are left out, one bit each
  // (bit 0: the run in progress or the next), shifted at the end of every run;
  // the set-up before the first FrameStart draws all the same (DrawsPictures).
  // A quick start's first frame step skips the runs before the one it presents.
  uint32_t picturelessRuns = 0;
};

}  // namespace fx
