// The recording device: forwards every call to another device (a null device by
// default) and logs it with its arguments and the bound state after it, so that
// tests can check what other subsystems bind, in which order.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/gfx/device.h"

namespace fx::platform::gfx {

struct RecordedCall {
  std::string text;  // e.g. "SetShaderView(ps, t3, view 5)"
  BoundState bound;  // the state after the call
  std::vector<uint8_t> bytes;  // UpdateBuffer: the whole buffer as written
};

class RecordingDevice final : public GraphicsDevice {
 public:
  explicit RecordingDevice(std::unique_ptr<GraphicsDevice> inner);

  const std::vector<RecordedCall>& Calls() const { return calls; }

  // For tests of failure paths: a creation for which this answers true fails
  // (returns id 0). It sees "CreateTexture FORMAT", "CreateDepthView",
  // "CreateShaderView" or "CreateConstantBuffer BYTES".
  std::function<bool(const std::string& creation)> refuse;
  void ClearCalls() { calls.clear(); }
  GraphicsDevice& Inner() { return *inner; }

  // The descriptions the states were created with, as given.
  std::map<uint32_t, RasterDesc> rasterDescs;
  std::map<uint32_t, BlendDesc> blendDescs;
  std::map<uint32_t, DepthStencilDesc> depthDescs;
  std::map<uint32_t, SamplerDesc> samplerDescs;
  std::map<uint32_t, TextureDesc> textureDescs;
  std::map<uint32_t, uint32_t> bufferBytes;  // the size each constant buffer was created with

  DeviceKind Kind() const override { return DeviceKind::Recording; }
  int ScreenWidth() const override { return inner->ScreenWidth(); }
  int ScreenHeight() const override { return inner->ScreenHeight(); }
  TextureId BackBuffer() override { return inner->BackBuffer(); }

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

  TextureDesc GetTextureDesc(TextureId texture) const override { return inner->GetTextureDesc(texture); }
  TextureId GetViewTexture(ShaderViewId view) const override { return inner->GetViewTexture(view); }
  TextureId GetViewTexture(RenderTargetViewId view) const override { return inner->GetViewTexture(view); }

  void SetRenderTargets(int count, const RenderTargetViewId* views, DepthViewId depth) override;
  void SetViewport(const Viewport& viewport) override;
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
  void Present() override;
  bool ReadTexture(TextureId texture, int mip, int slice, ReadType type, void* out, size_t outBytes) override;

  const BoundState& Bound() const override { return inner->Bound(); }

 private:
  void Log(const char* format, ...) __attribute__((format(printf, 2, 3)));

  std::unique_ptr<GraphicsDevice> inner;
  std::vector<RecordedCall> calls;
};

const char* StageName(ShaderStage stage);

// CreateGraphicsDevice for the tests: DeviceKind::Recording gives a recording
// device over a null device of the size asked for; the other kinds are the
// product's own devices.
std::unique_ptr<GraphicsDevice> CreateTestDevice(const DeviceDesc& desc, std::string* error = nullptr);

}  // namespace fx::platform::gfx
