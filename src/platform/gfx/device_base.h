// What every device shares: handle allocation, description defaults and checks,
// the bound state with Direct3D's input/output hazard rules. A backend realises
// objects through the On* hooks (indexed by id) and draws from Bound().
#pragma once

#include <vector>

#include "platform/gfx/device.h"

namespace fx::platform::gfx {

// A block of mips x slices of one texture.
struct Subresources {
  // Id of the texture; 0 means none and never overlaps anything.
  uint32_t texture = 0;
  int firstMip = 0, mipCount = 0, firstSlice = 0, sliceCount = 0;
  // The mip and slice ranges are half-open and both must intersect: mips [0,1) and [1,3) of one
  // texture do not overlap, while slices [2,5) and [4,6) do.
  bool Overlaps(const Subresources& o) const {
    return texture != 0 && texture == o.texture && firstMip < o.firstMip + o.mipCount &&
           o.firstMip < firstMip + mipCount && firstSlice < o.firstSlice + o.sliceCount &&
           o.firstSlice < firstSlice + sliceCount;
  }
};

// One record per created view of any kind; texture and range.texture are both cleared when the
// backend fails to make the view, which is how the Set and Clear calls recognise it.
struct ViewRecord {
  TextureId texture;
  Subresources range;
  ViewDimension dimension = ViewDimension::Texture2D;  // shader views only
};

// Its tables are indexed by id - 1 throughout, while the On* hooks receive the raw id.
class DeviceBase : public GraphicsDevice {
 public:
  DeviceBase(int width, int height);

  int ScreenWidth() const override { return screenWidth; }
  int ScreenHeight() const override { return screenHeight; }
  TextureId BackBuffer() override { return backBuffer; }

  TextureId CreateTexture(const TextureDesc& desc) override;
  RenderTargetViewId CreateRenderTargetView(TextureId texture, const RenderTargetViewDesc& desc) override;
  DepthViewId CreateDepthView(TextureId texture, const DepthViewDesc& desc) override;
  ShaderViewId CreateShaderView(TextureId texture, const ShaderViewDesc& desc) override;
  BufferId CreateConstantBuffer(uint32_t bytes) override;
  RasterStateId CreateRasterState(const RasterDesc& desc) override;
  BlendStateId CreateBlendState(const BlendDesc& desc) override;
  DepthStateId CreateDepthState(const DepthStencilDesc& desc) override;
  SamplerId CreateSampler(const SamplerDesc& desc) override;
  ShaderId CreateShader(const ShaderCode& code) override;
  void ReleaseShader(ShaderId shader) override;

  TextureDesc GetTextureDesc(TextureId texture) const override;
  TextureId GetViewTexture(ShaderViewId view) const override;
  TextureId GetViewTexture(RenderTargetViewId view) const override;

  void SetRenderTargets(int count, const RenderTargetViewId* views, DepthViewId depth) override;
  void SetViewport(const Viewport& viewport) override { bound.viewport = viewport; }
  void SetRasterState(RasterStateId state) override;
  void SetBlendState(BlendStateId state, const float blendFactor[4], uint32_t sampleMask) override;
  void SetDepthState(DepthStateId state, uint32_t stencilRef) override;
  void SetShader(ShaderStage stage, ShaderId shader) override;
  void SetConstantBuffer(ShaderStage stage, int slot, BufferId buffer) override;
  void SetShaderView(ShaderStage stage, int slot, ShaderViewId view) override;
  void SetSampler(ShaderStage stage, int slot, SamplerId sampler) override;

  void UpdateBuffer(BufferId buffer, const void* data) override;
  bool CopyResource(TextureId dest, TextureId source) override;
  void GenerateMips(ShaderViewId view) override;
  void ClearRenderTarget(RenderTargetViewId view, const float rgba[4]) override;
  void ClearDepth(DepthViewId view, float depth) override;
  void DrawInstanced(uint32_t vertexCount, uint32_t instanceCount, uint32_t startVertex,
                     uint32_t startInstance) override;
  void Present() override { OnPresent(); }
  bool ReadTexture(TextureId texture, int mip, int slice, ReadType type, void* out, size_t outBytes) override;

  // Backends read this at draw time; it holds only ids already checked against the tables.
  const BoundState& Bound() const override { return bound; }

 protected:
  // Backend hooks; ids are valid and descriptions resolved when they are called.
  virtual bool OnCreateTexture(uint32_t id) { return true; }
  // Each default accepts, so a backend overrides only the creations it realises.
  virtual bool OnCreateRenderTargetView(uint32_t id) { return true; }
  virtual bool OnCreateDepthView(uint32_t id) { return true; }
  virtual bool OnCreateShaderView(uint32_t id) { return true; }
  virtual bool OnCreateConstantBuffer(uint32_t id) { return true; }
  virtual bool OnCreateRasterState(uint32_t id) { return true; }
  virtual bool OnCreateBlendState(uint32_t id) { return true; }
  virtual bool OnCreateDepthState(uint32_t id) { return true; }
  virtual bool OnCreateSampler(uint32_t id) { return true; }
  virtual bool OnCreateShader(uint32_t id, const ShaderCode& code) { return true; }
  virtual void OnReleaseShader(uint32_t id) {}
  virtual void OnUpdateBuffer(uint32_t id, const void* data) {}
  virtual void OnCopyResource(uint32_t dest, uint32_t source) {}
  virtual void OnGenerateMips(uint32_t view) {}
  virtual void OnClearRenderTarget(uint32_t view, const float rgba[4]) {}
  virtual void OnClearDepth(uint32_t view, float depth) {}
  virtual void OnDraw(uint32_t vertexCount, uint32_t instanceCount, uint32_t startVertex, uint32_t startInstance) {}
  virtual void OnPresent() {}
  // Returns false by default, so a device without readback reports failure once the argument
  // checks pass.
  virtual bool OnReadTexture(uint32_t id, int mip, int slice, ReadType type, void* out) { return false; }

  // Makes the swap chain's buffer; called by the backend once it can create textures.
  void CreateBackBuffer();
  // Stores what in lastError and returns false.
  bool Fail(const char* what);

  // Null for an unknown id; a view whose backend creation failed still returns its record.
  const ViewRecord* ShaderView(ShaderViewId v) const { return Get(shaderViews, v.id); }

  template <typename T>
  static const T* Get(const std::vector<T>& table, uint32_t id) {
    // Ids are 1-based: 0 and any id past the table give null, so callers test the pointer before
    // indexing with id - 1.
    return id != 0 && id <= table.size() ? &table[id - 1] : nullptr;
  }

  // Fixed at construction; the back buffer and GlDevice's framebuffer defaults use this size.
  int screenWidth;
  int screenHeight;
  TextureId backBuffer;
  BoundState bound;

  // Each table is indexed by its own kind's id - 1 and is only appended to, so an id stays valid
  // for the device's life.
  std::vector<TextureDesc> textures;
  std::vector<ViewRecord> renderTargetViews;
  std::vector<ViewRecord> depthViews;
  std::vector<ViewRecord> shaderViews;
  std::vector<uint32_t> bufferSizes;
  std::vector<RasterDesc> rasterStates;
  std::vector<BlendDesc> blendStates;
  std::vector<DepthStencilDesc> depthStates;
  std::vector<SamplerDesc> samplers;
  // Each shader's stage, which SetShader compares so a shader never binds to another stage's slot.
  std::vector<ShaderStage> shaderStages;
  std::vector<uint8_t> shaderReleased;  // 1: released while bound, 2: released

 private:
  // Used by SetRenderTargets and SetShaderView to keep outputs and shader reads apart.
  bool OverlapsOutput(const Subresources& range) const;
  // Used by ReleaseShader and SetShader to tell whether a release must wait.
  bool ShaderBound(ShaderId shader) const;
};

}  // namespace fx::platform::gfx
