// The graphics device: Direct3D 11 semantics behind one thin interface.
//
// Conventions every implementation keeps: clip depth 0..1; row 0 of a render target
// is the top of the image and v = 0 samples it; pixel centres at +0.5 from the
// top-left; registers are per stage (vertex t3 is not pixel t3); texture and sampler
// registers are separate; binding a resource as an output unbinds its shader views
// and a view of a bound output cannot be bound as input (it binds nothing instead).
// Handles are small typed ids; id 0 is "none". Descriptions use zero for the default.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/gfx/shader_code.h"

namespace fx::platform::gfx {

template <typename Tag>
struct Handle {
  uint32_t id = 0;
  explicit operator bool() const { return id != 0; }
  friend bool operator==(Handle, Handle) = default;
};

using TextureId = Handle<struct TextureTag>;
using RenderTargetViewId = Handle<struct RenderTargetViewTag>;
using DepthViewId = Handle<struct DepthViewTag>;
using ShaderViewId = Handle<struct ShaderViewTag>;
using BufferId = Handle<struct BufferTag>;
using RasterStateId = Handle<struct RasterStateTag>;
using BlendStateId = Handle<struct BlendStateTag>;
using DepthStateId = Handle<struct DepthStateTag>;
using SamplerId = Handle<struct SamplerTag>;
using ShaderId = Handle<struct ShaderTag>;

constexpr int kMaxColourOutputs = 8;
constexpr int kMaxConstantBuffers = 14;  // b0..b13 per stage
constexpr int kMaxShaderViews = 128;     // t0..t127 per stage
constexpr int kMaxSamplers = 16;         // s0..s15 per stage
constexpr int kStageCount = 2;

// ---- Resources ----

enum class Format : uint8_t {
  Unknown,
  Rgba8Unorm,   // DXGI 28
  Rgba8Snorm,   // DXGI 31
  Rgba16Float,  // DXGI 10
  Rgba32Float,  // DXGI 2
  Depth32Float, // DXGI 39/40/41: depth texture, its depth view and its float shader view
  Count
};

struct TextureDesc {
  int width = 0;
  int height = 0;
  int mipLevels = 0;  // 0 = full chain down to 1 x 1
  int arraySize = 0;  // 0 = 1; a cube has 6
  Format format = Format::Unknown;
  bool cube = false;
  friend bool operator==(const TextureDesc&, const TextureDesc&) = default;
};

// The number of levels of a full mip chain for a width x height texture.
int FullMipCount(int width, int height);

struct RenderTargetViewDesc {
  int mipSlice = 0;
  int arraySlice = 0;  // the face of a cube or the slice of an array
};

struct DepthViewDesc {
  int mipSlice = 0;
};

enum class ViewDimension : uint8_t { Default, Texture2D, Texture2DArray, Cube };

struct ShaderViewDesc {
  ViewDimension dimension = ViewDimension::Default;  // default: cube for a cube texture, else 2D
  int mostDetailedMip = 0;
  int mipLevels = 0;  // 0 (or -1) = every level from mostDetailedMip down
  int firstArraySlice = 0;
  int arraySize = 0;  // 0 = every slice from firstArraySlice
};

// ---- Fixed states ----

enum class CullMode : uint8_t { Default, None, Front, Back };  // default: Back
enum class FillMode : uint8_t { Default, Solid, Wireframe };   // default: Solid

struct RasterDesc {
  FillMode fillMode = FillMode::Default;
  CullMode cullMode = CullMode::Default;
  bool frontCounterClockwise = false;
  int depthBias = 0;
  float depthBiasClamp = 0;
  float slopeScaledDepthBias = 0;
  bool depthClipDisabled = false;  // true: depth clamping instead of clipping
  bool scissorEnable = false;
  bool multisampleEnable = false;       // no effect: every target has one sample
  bool antialiasedLineEnable = false;   // no effect: only triangles are drawn
  friend bool operator==(const RasterDesc&, const RasterDesc&) = default;
};

enum class Blend : uint8_t {
  Default,  // One for sources, Zero for destinations
  Zero, One, SrcColour, InvSrcColour, SrcAlpha, InvSrcAlpha, DestAlpha, InvDestAlpha,
  DestColour, InvDestColour, SrcAlphaSat, BlendFactor, InvBlendFactor,
  Count
};
enum class BlendOp : uint8_t { Default, Add, Subtract, RevSubtract, Min, Max, Count };  // default: Add

constexpr uint8_t kWriteMaskNone = 0x10;  // writeMask 0 means all four channels

struct RenderTargetBlendDesc {
  bool blendEnable = false;
  Blend srcBlend = Blend::Default;
  Blend destBlend = Blend::Default;
  BlendOp blendOp = BlendOp::Default;
  Blend srcBlendAlpha = Blend::Default;
  Blend destBlendAlpha = Blend::Default;
  BlendOp blendOpAlpha = BlendOp::Default;
  uint8_t writeMask = 0;  // bits r=1 g=2 b=4 a=8; 0 = 0xF; kWriteMaskNone = nothing
  friend bool operator==(const RenderTargetBlendDesc&, const RenderTargetBlendDesc&) = default;
};

struct BlendDesc {
  bool alphaToCoverageEnable = false;  // no effect: every target has one sample
  bool independentBlendEnable = false; // false: renderTarget[0] applies to every output
  RenderTargetBlendDesc renderTarget[kMaxColourOutputs];
  friend bool operator==(const BlendDesc&, const BlendDesc&) = default;
};

enum class Comparison : uint8_t { Default, Never, Less, Equal, LessEqual, Greater, NotEqual, GreaterEqual, Always, Count };
enum class StencilOp : uint8_t { Default, Keep, Zero, Replace, IncrSat, DecrSat, Invert, Incr, Decr, Count };  // default: Keep

struct StencilFaceDesc {
  StencilOp failOp = StencilOp::Default;
  StencilOp depthFailOp = StencilOp::Default;
  StencilOp passOp = StencilOp::Default;
  Comparison func = Comparison::Default;  // default: Always
  friend bool operator==(const StencilFaceDesc&, const StencilFaceDesc&) = default;
};

struct DepthStencilDesc {
  bool depthEnable = false;
  bool depthWrite = false;                      // mask ALL when true, ZERO when false
  Comparison depthFunc = Comparison::Default;   // default: Less
  bool stencilEnable = false;
  uint8_t stencilReadMask = 0xFF;
  uint8_t stencilWriteMask = 0xFF;
  StencilFaceDesc frontFace;
  StencilFaceDesc backFace;
  friend bool operator==(const DepthStencilDesc&, const DepthStencilDesc&) = default;
};

enum class Filter : uint8_t { Default, Point, Linear };  // default: Linear
enum class AddressMode : uint8_t { Default, Wrap, Mirror, Clamp, Border, MirrorOnce, Count };  // default: Clamp

struct SamplerDesc {
  Filter minFilter = Filter::Default;
  Filter magFilter = Filter::Default;
  Filter mipFilter = Filter::Default;
  bool anisotropic = false;
  bool comparison = false;  // a comparison sampler: reads give the result of comparisonFunc
  AddressMode addressU = AddressMode::Default;
  AddressMode addressV = AddressMode::Default;
  AddressMode addressW = AddressMode::Default;
  float mipLodBias = 0;
  int maxAnisotropy = 0;
  Comparison comparisonFunc = Comparison::Default;  // default: Never
  float borderColour[4] = {0, 0, 0, 0};
  float minLod = 0;
  float maxLod = 0;  // 0 together with minLod 0 = no limit (the largest float)
  friend bool operator==(const SamplerDesc&, const SamplerDesc&) = default;
};

struct Viewport {
  float topLeftX = 0;
  float topLeftY = 0;
  float width = 0;
  float height = 0;
  float minDepth = 0;
  float maxDepth = 1;
  friend bool operator==(const Viewport&, const Viewport&) = default;
};

// ---- Bound state ----

struct StageBindings {
  ShaderId shader;
  BufferId constantBuffers[kMaxConstantBuffers];
  ShaderViewId views[kMaxShaderViews];
  SamplerId samplers[kMaxSamplers];
};

// Everything a draw reads, as the device holds it after the last call.
struct BoundState {
  RenderTargetViewId colour[kMaxColourOutputs];
  int colourCount = 0;
  DepthViewId depth;
  Viewport viewport;
  RasterStateId raster;  // 0 = the default state
  BlendStateId blend;
  float blendFactor[4] = {1, 1, 1, 1};
  uint32_t sampleMask = 0xFFFFFFFF;
  DepthStateId depthState;
  uint32_t stencilRef = 0;
  StageBindings stages[kStageCount];

  const StageBindings& stage(ShaderStage s) const { return stages[static_cast<int>(s)]; }
};

// ---- Device ----

enum class DeviceKind : uint8_t { OpenGL, Null, Recording };

// One call the OpenGL device made, for tests of what reaches the driver: the GL
// function (with the capability for glEnable), the binding point, index or object
// it acts on, and a digest of the values it sets (of the bytes, for an upload).
struct GlCall {
  const char* function;
  uint32_t target;
  uint64_t value;
};

struct DeviceDesc {
  DeviceKind kind = DeviceKind::OpenGL;
  // OpenGL: the window to draw into (the window layer's Window::Handle(); for
  // SDL2 an SDL_Window made with SDL_WINDOW_OPENGL after PrepareGlWindow());
  // null = an offscreen device with a hidden window of its own.
  void* window = nullptr;
  // Size of the back buffer; 0 = the window's drawable size (offscreen: 1280 x 720).
  int width = 0;
  int height = 0;
  bool noVsync = false;
  // OpenGL with a window: called on every present after the picture was shown in
  // the window and before the buffers swap, with the window's framebuffer bound
  // and its size, to draw over the picture (an author's overlay). GL state it
  // changes is set again by the next draw.
  void (*overlay)(void* context, int width, int height) = nullptr;
  void* overlayContext = nullptr;
  // OpenGL, for tests: every state call, upload, clear, copy and draw is appended here.
  std::vector<GlCall>* glCallLog = nullptr;
};

// The element type of ReadTexture's output: Float32 gives four floats per texel
// (depth in the first), UInt8 gives four bytes per texel.
enum class ReadType : uint8_t { Float32, UInt8 };

class GraphicsDevice {
 public:
  virtual ~GraphicsDevice() = default;

  virtual DeviceKind Kind() const = 0;
  virtual int ScreenWidth() const = 0;
  virtual int ScreenHeight() const = 0;

  // The swap chain's buffer 0: an Rgba8Unorm texture of the screen size.
  virtual TextureId BackBuffer() = 0;

  // A failed creation returns id 0; error() says why.
  virtual TextureId CreateTexture(const TextureDesc& desc) = 0;
  virtual RenderTargetViewId CreateRenderTargetView(TextureId texture, const RenderTargetViewDesc& desc) = 0;
  virtual DepthViewId CreateDepthView(TextureId texture, const DepthViewDesc& desc) = 0;
  virtual ShaderViewId CreateShaderView(TextureId texture, const ShaderViewDesc& desc) = 0;
  virtual BufferId CreateConstantBuffer(uint32_t bytes) = 0;
  virtual RasterStateId CreateRasterState(const RasterDesc& desc) = 0;
  virtual BlendStateId CreateBlendState(const BlendDesc& desc) = 0;
  virtual DepthStateId CreateDepthState(const DepthStencilDesc& desc) = 0;
  virtual SamplerId CreateSampler(const SamplerDesc& desc) = 0;
  virtual ShaderId CreateShader(const ShaderCode& code) = 0;
  // Gives the shader back. As with Direct3D's reference counting, a shader that
  // is bound stays usable until it is unbound; the id is never handed out again.
  virtual void ReleaseShader(ShaderId shader) = 0;

  virtual TextureDesc GetTextureDesc(TextureId texture) const = 0;  // mipLevels and arraySize resolved
  virtual TextureId GetViewTexture(ShaderViewId view) const = 0;
  virtual TextureId GetViewTexture(RenderTargetViewId view) const = 0;

  // Bindings last until the same binding point is set again.
  virtual void SetRenderTargets(int count, const RenderTargetViewId* views, DepthViewId depth) = 0;
  virtual void SetViewport(const Viewport& viewport) = 0;
  virtual void SetRasterState(RasterStateId state) = 0;
  virtual void SetBlendState(BlendStateId state, const float blendFactor[4], uint32_t sampleMask) = 0;
  virtual void SetDepthState(DepthStateId state, uint32_t stencilRef) = 0;
  virtual void SetShader(ShaderStage stage, ShaderId shader) = 0;  // id 0: none (no pixel shader = depth only)
  virtual void SetConstantBuffer(ShaderStage stage, int slot, BufferId buffer) = 0;
  virtual void SetShaderView(ShaderStage stage, int slot, ShaderViewId view) = 0;
  virtual void SetSampler(ShaderStage stage, int slot, SamplerId sampler) = 0;

  // Writes the whole buffer from data (the buffer's size in bytes).
  virtual void UpdateBuffer(BufferId buffer, const void* data) = 0;
  // Every mip and slice; refused (false, destination untouched) unless both have the same description.
  virtual bool CopyResource(TextureId dest, TextureId source) = 0;
  // Rebuilds the view's lower mip levels from its most detailed one.
  virtual void GenerateMips(ShaderViewId view) = 0;
  virtual void ClearRenderTarget(RenderTargetViewId view, const float rgba[4]) = 0;
  virtual void ClearDepth(DepthViewId view, float depth) = 0;
  // Triangle lists, no vertex buffers: the vertex stage sees indices startVertex.. and instances 0..
  virtual void DrawInstanced(uint32_t vertexCount, uint32_t instanceCount, uint32_t startVertex,
                             uint32_t startInstance) = 0;
  // Shows the back buffer at the next vertical blank (an offscreen device only finishes the frame).
  virtual void Present() = 0;
  // Reads one mip level of one slice, rows from the top; false when out of range or unsupported.
  virtual bool ReadTexture(TextureId texture, int mip, int slice, ReadType type, void* out, size_t outBytes) = 0;

  virtual const BoundState& Bound() const = 0;

  const std::string& error() const { return lastError; }

 protected:
  std::string lastError;
};

// SDL2's window layer: sets the OpenGL attributes (4.5 core, double buffered,
// no depth) for the next window created with SDL_WINDOW_OPENGL. Call after
// SDL_Init(SDL_INIT_VIDEO).
void PrepareGlWindow();

// Null when the device cannot be created; *error then says why. The recording
// device is not among these: the tests make it (testing/recording_device.h).
std::unique_ptr<GraphicsDevice> CreateGraphicsDevice(const DeviceDesc& desc, std::string* error = nullptr);
std::unique_ptr<GraphicsDevice> CreateGlDevice(const DeviceDesc& desc, std::string* error);
std::unique_ptr<GraphicsDevice> CreateNullDevice(int width, int height);

}  // namespace fx::platform::gfx
