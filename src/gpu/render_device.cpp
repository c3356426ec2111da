/*
 * Builds the render device and the fixed state tables that commands pick by index. Each *StateDesc
 * function turns a table index into a description from the small constexpr arrays below, and the
 * static_asserts tie those arrays' sizes to the table counts. StartRenderDevice clears the whole
 * GpuState, takes the device, reads the screen size and makes the back-buffer view. It then
 * creates the raster, blend, depth, b0 and sampler objects in that order. Only a missing device,
 * back buffer or back-buffer view stops start-up; the later failures are reported and start-up
 * goes on.
 */
#include "gpu/render_device.h"

#include <cfloat>

#include "gpu/commands.h"
#include "gpu/gpu_context.h"

namespace fx {
namespace {

using namespace platform::gfx;

// Caption of every start-up failure that goes through Notify.
constexpr const char* kDeviceCaption = "dx11error";

// Cull mode per cull code.
constexpr CullMode kCullModes[] = {CullMode::None, CullMode::Front, CullMode::Back};
// Cull codes run 0 to 2: none, front, back.
static_assert(std::size(kCullModes) == kRasterStateCount);

// Render target 0 of each blend mode; the operation comes from the index.
struct BlendMode {
  bool enable;
  Blend src, dest, srcAlpha, destAlpha;
};
// A blend state index is mode * 5 + operation, so these 4 modes times the 5 operations give the 20
// states the assert below requires.
constexpr BlendMode kBlendModes[] = {
    {false, Blend::One, Blend::Zero, Blend::One, Blend::Zero},
    {true, Blend::SrcAlpha, Blend::InvSrcAlpha, Blend::One, Blend::Zero},
    {true, Blend::One, Blend::InvSrcAlpha, Blend::One, Blend::One},
    {false, Blend::SrcAlpha, Blend::One, Blend::Zero, Blend::One},
};
constexpr BlendOp kBlendOps[] = {BlendOp::Add, BlendOp::Subtract, BlendOp::RevSubtract, BlendOp::Min, BlendOp::Max};
static_assert(std::size(kBlendModes) * std::size(kBlendOps) == kBlendStateCount);

// Depth test and depth write per depth code.
constexpr bool kDepthTest[] = {false, true, true, false};
// Depth code 0 has neither flag, 1 tests and writes, 2 tests without writing, and 3 sets write
// without test.
constexpr bool kDepthWrite[] = {false, true, false, true};
static_assert(std::size(kDepthTest) == kDepthStateCount && std::size(kDepthWrite) == kDepthStateCount);

// Minification, magnification and mip filter per filter code; address U and V per address code.
constexpr Filter kFilters[][3] = {
    {Filter::Linear, Filter::Linear, Filter::Linear},
    {Filter::Point, Filter::Point, Filter::Point},
    {Filter::Point, Filter::Linear, Filter::Linear},
};
constexpr AddressMode kAddress[][2] = {
    {AddressMode::Clamp, AddressMode::Clamp},
    {AddressMode::Wrap, AddressMode::Clamp},
    {AddressMode::Clamp, AddressMode::Wrap},
    {AddressMode::Wrap, AddressMode::Wrap},
};
static_assert(std::size(kAddress) == kSamplerAddressCodes);
// kShadowSampler must sit at the first index of a fourth filter code, which kFilters lacks, and
// must be the last sampler. SamplerStateDesc handles that index apart, so every lower index maps
// into both arrays.
static_assert(SamplerIndex(std::size(kFilters), 0) == kShadowSampler && kShadowSampler + 1 == kSamplerCount);

}  // namespace

// The index is a cull code below kRasterStateCount. Fill, winding (counterclockwise front), depth
// clip and line settings are the same for all entries.
RasterDesc RasterStateDesc(int index) {
  RasterDesc d;
  d.fillMode = FillMode::Solid;
  d.cullMode = kCullModes[index];
  d.frontCounterClockwise = true;
  d.depthClipDisabled = true;
  d.antialiasedLineEnable = true;
  return d;
}

BlendDesc BlendStateDesc(int index) {
  BlendDesc d;
  d.independentBlendEnable = true;
  // Every target starts as an opaque overwrite with all four channels written. Since independent
  // blending is on, only target 0 takes the mode below.
  for (RenderTargetBlendDesc& rt : d.renderTarget) {
    rt.srcBlend = rt.srcBlendAlpha = Blend::One;
    rt.destBlend = rt.destBlendAlpha = Blend::Zero;
    rt.blendOp = rt.blendOpAlpha = BlendOp::Add;
    rt.writeMask = 0xF;
  }
  // Example: index 7 gives mode 7 / 5 = 1 (source-alpha blending) and operation 7 % 5 = 2,
  // RevSubtract.
  const BlendMode& mode = kBlendModes[index / 5];
  RenderTargetBlendDesc& rt = d.renderTarget[0];
  rt.blendEnable = mode.enable;
  rt.srcBlend = mode.src;
  rt.destBlend = mode.dest;
  rt.blendOp = kBlendOps[index % 5];
  rt.srcBlendAlpha = mode.srcAlpha;
  rt.destBlendAlpha = mode.destAlpha;
  return d;
}

DepthStencilDesc DepthStateDesc(int index) {
  DepthStencilDesc d;
  d.depthEnable = kDepthTest[index];
  d.depthWrite = kDepthWrite[index];
  d.depthFunc = Comparison::Less;
  // Front faces increment and back faces decrement in the second stencil op, with a comparison
  // that always passes.
  d.frontFace = {StencilOp::Keep, StencilOp::Incr, StencilOp::Keep, Comparison::Always};
  d.backFace = {StencilOp::Keep, StencilOp::Decr, StencilOp::Keep, Comparison::Always};
  return d;
}

SamplerDesc SamplerStateDesc(int index) {
  SamplerDesc d;
  d.addressW = AddressMode::Clamp;
  d.comparisonFunc = Comparison::Never;
  d.maxLod = FLT_MAX;
  // Shadow lookups compare against the reference with Less, using linear filtering and border
  // addressing outside the map.
  if (index == kShadowSampler) {
    d.minFilter = d.magFilter = d.mipFilter = Filter::Linear;
    d.comparison = true;
    d.addressU = d.addressV = AddressMode::Border;
    d.comparisonFunc = Comparison::Less;
    return d;
  }
  // Example: index 6 gives filter code 6 / 4 = 1 (all point) and address code 6 % 4 = 2 (U clamp,
  // V wrap).
  const Filter* f = kFilters[index / kSamplerAddressCodes];
  d.minFilter = f[0];
  d.magFilter = f[1];
  d.mipFilter = f[2];
  d.addressU = kAddress[index % kSamplerAddressCodes][0];
  d.addressV = kAddress[index % kSamplerAddressCodes][1];
  return d;
}

// The viewport covers the whole screen size found at start-up. Its other fields keep their
// defaults.
void SetFullScreenViewport(GpuContext& engine) {
  Viewport v;
  v.width = static_cast<float>(engine.gpu.screenWidth);
  v.height = static_cast<float>(engine.gpu.screenHeight);
  engine.gpu.render.device->SetViewport(v);
}

// CreateGraphicsDevice fills the error text, which the overload below adds to its message.
int StartRenderDevice(GpuContext& engine, const DeviceDesc& desc) {
  std::string error;
  std::unique_ptr<GraphicsDevice> device = CreateGraphicsDevice(desc, &error);
  return StartRenderDevice(engine, std::move(device), error);
}

int StartRenderDevice(GpuContext& engine, std::unique_ptr<GraphicsDevice> made, const std::string& error) {
  GpuState& gpu = engine.gpu;
  // Nothing made on a device that came before stays: its handles mean nothing here.
  gpu = GpuState{};
  RenderDevice& r = gpu.render;
  r.device = std::move(made);
  if (!r.device) {
    // The device's own error text is appended in parentheses only when there is one.
    Notify(engine, "device not created" + (error.empty() ? "" : " (" + error + ")"), kDeviceCaption);
    return 1;
  }
  GraphicsDevice& device = *r.device;
  // The screen is the drawable size the device found (physical pixels).
  gpu.screenWidth = device.ScreenWidth();
  gpu.screenHeight = device.ScreenHeight();
  // Both ratios are kept so that later code can multiply instead of divide.
  gpu.screenAspectInverse = static_cast<float>(gpu.screenHeight) / static_cast<float>(gpu.screenWidth);
  gpu.screenAspect = static_cast<float>(gpu.screenWidth) / static_cast<float>(gpu.screenHeight);

  const TextureId backBuffer = device.BackBuffer();
  if (!backBuffer) {
    Notify(engine, "swapchain error", kDeviceCaption);
    return 1;
  }
  r.backBufferView = device.CreateRenderTargetView(backBuffer, {});
  if (!r.backBufferView) {
    Notify(engine, "rt not created", kDeviceCaption);
    return 1;
  }
  // The viewport is set before any target is bound, so the first draws already cover the full
  // screen.
  SetFullScreenViewport(engine);

  for (int i = 0; i < kRasterStateCount; ++i) r.rasterStates[i] = device.CreateRasterState(RasterStateDesc(i));
  // Raster state 0 (no culling) is active from the start.
  device.SetRasterState(r.rasterStates[0]);
  for (int i = 0; i < kBlendStateCount; ++i) r.blendStates[i] = device.CreateBlendState(BlendStateDesc(i));

  TextureDesc depthDesc;
  depthDesc.width = gpu.screenWidth;
  depthDesc.height = gpu.screenHeight;
  depthDesc.mipLevels = 1;
  depthDesc.format = Format::Depth32Float;
  // Each depth step needs the one before. On the first failure, the back buffer is not bound here
  // and no depth states are made, yet the function still returns 0.
  if (!(r.mainDepthTexture = device.CreateTexture(depthDesc))) {
    Notify(engine, "depth texture error", kDeviceCaption);
  } else if (!(r.mainDepthView = device.CreateDepthView(r.mainDepthTexture, {}))) {
    Notify(engine, "depthview error", kDeviceCaption);
  } else if (!(r.mainDepthShaderView = device.CreateShaderView(r.mainDepthTexture, ShaderViewDesc{.mipLevels = 1}))) {
    Notify(engine, "depth shader resview error", kDeviceCaption);
  } else {
    // This binds the same single target and depth that SelectScreen binds later.
    device.SetRenderTargets(1, &r.backBufferView, r.mainDepthView);
    for (int i = 0; i < kDepthStateCount; ++i) r.depthStates[i] = device.CreateDepthState(DepthStateDesc(i));
  }

  // Both stages read the same frame constants (b0): one b0 buffer serves both, so
  // each upload is sent once.
  if (!(r.frameConstantsBufferVS = device.CreateConstantBuffer(kFrameConstantsBufferBytes)))
    SetTitle(engine, "constant bufferV fail");
  r.frameConstantsBufferPS = r.frameConstantsBufferVS;
  for (int i = 0; i < kSamplerCount; ++i) r.samplers[i] = device.CreateSampler(SamplerStateDesc(i));

  return 0;
}

}  // namespace fx
