/*
 * Wraps another graphics device: each call is forwarded first, then logged as text together with
 * the inner device's bound state and error. The refuse hook can turn down a creation before the
 * inner device sees it. Successful creations keep their descriptions in maps keyed by id.
 * UpdateBuffer also copies the written bytes into the call's record, using the size recorded at
 * CreateConstantBuffer. CreateTestDevice chooses between this wrapper over a null device and the
 * product's devices.
 */
#include "testing/recording_device.h"

#include <cstdarg>
#include <cstdio>

namespace fx::platform::gfx {
namespace {

// Count, and any value outside the named formats, falls through to "?".
const char* FormatName(Format f) {
  switch (f) {
    case Format::Unknown: return "Unknown";
    case Format::Rgba8Unorm: return "Rgba8Unorm";
    case Format::Rgba8Snorm: return "Rgba8Snorm";
    case Format::Rgba16Float: return "Rgba16Float";
    case Format::Rgba32Float: return "Rgba32Float";
    case Format::Depth32Float: return "Depth32Float";
    case Format::Count: break;
  }
  return "?";
}

}  // namespace

// Every stage other than Vertex is written as "ps".
const char* StageName(ShaderStage stage) { return stage == ShaderStage::Vertex ? "vs" : "ps"; }

// Takes ownership of the inner device; every forwarded call and every Log dereferences it.
RecordingDevice::RecordingDevice(std::unique_ptr<GraphicsDevice> innerDevice) : inner(std::move(innerDevice)) {}

// Formats into a 256-byte buffer, so vsnprintf cuts longer texts. Each public method calls Log
// after forwarding, so the recorded bound state and lastError are the ones the call left behind.
void RecordingDevice::Log(const char* format, ...) {
  char text[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  lastError = inner->error();
  calls.push_back({text, inner->Bound(), {}});
}

TextureId RecordingDevice::CreateTexture(const TextureDesc& d) {
  // The hook is asked only when it is set. A refused creation gets a default id, never reaches the
  // inner device, and is still logged.
  TextureId id = refuse && refuse(std::string("CreateTexture ") + FormatName(d.format)) ? TextureId{}
                                                                                         : inner->CreateTexture(d);
  // The description is kept only when the returned id tests true, so a refused creation leaves no
  // entry.
  if (id) textureDescs[id.id] = d;
  Log("CreateTexture(%dx%d, mips %d, array %d, %s%s) -> texture %u", d.width, d.height, d.mipLevels, d.arraySize,
      FormatName(d.format), d.cube ? ", cube" : "", id.id);
  return id;
}

RenderTargetViewId RecordingDevice::CreateRenderTargetView(TextureId texture, const RenderTargetViewDesc& d) {
  // Render target views have no refuse hook and are always forwarded.
  auto id = inner->CreateRenderTargetView(texture, d);
  Log("CreateRenderTargetView(texture %u, mip %d, slice %d) -> rtv %u", texture.id, d.mipSlice, d.arraySlice, id.id);
  return id;
}

DepthViewId RecordingDevice::CreateDepthView(TextureId texture, const DepthViewDesc& d) {
  // Depth views are refused on the plain name, which carries neither the texture nor the mip.
  auto id = refuse && refuse("CreateDepthView") ? DepthViewId{} : inner->CreateDepthView(texture, d);
  Log("CreateDepthView(texture %u, mip %d) -> dsv %u", texture.id, d.mipSlice, id.id);
  return id;
}

ShaderViewId RecordingDevice::CreateShaderView(TextureId texture, const ShaderViewDesc& d) {
  auto id = refuse && refuse("CreateShaderView") ? ShaderViewId{} : inner->CreateShaderView(texture, d);
  Log("CreateShaderView(texture %u, dimension %d, mips %d+%d, slices %d+%d) -> view %u", texture.id,
      static_cast<int>(d.dimension), d.mostDetailedMip, d.mipLevels, d.firstArraySlice, d.arraySize, id.id);
  return id;
}

BufferId RecordingDevice::CreateConstantBuffer(uint32_t bytes) {
  // The hook sees the size in its text, for example "CreateConstantBuffer 576", so a test can
  // refuse one buffer by its size.
  auto id = refuse && refuse("CreateConstantBuffer " + std::to_string(bytes)) ? BufferId{}
                                                                              : inner->CreateConstantBuffer(bytes);
  // This size is what UpdateBuffer later copies for this buffer.
  if (id) bufferBytes[id.id] = bytes;
  Log("CreateConstantBuffer(%u) -> buffer %u", bytes, id.id);
  return id;
}

RasterStateId RecordingDevice::CreateRasterState(const RasterDesc& d) {
  auto id = inner->CreateRasterState(d);
  if (id) rasterDescs[id.id] = d;
  Log("CreateRasterState(cull %d) -> raster %u", static_cast<int>(d.cullMode), id.id);
  return id;
}

BlendStateId RecordingDevice::CreateBlendState(const BlendDesc& d) {
  auto id = inner->CreateBlendState(d);
  if (id) blendDescs[id.id] = d;
  Log("CreateBlendState(enable %d) -> blend %u", d.renderTarget[0].blendEnable, id.id);
  return id;
}

DepthStateId RecordingDevice::CreateDepthState(const DepthStencilDesc& d) {
  auto id = inner->CreateDepthState(d);
  if (id) depthDescs[id.id] = d;
  Log("CreateDepthState(test %d, write %d) -> depth %u", d.depthEnable, d.depthWrite, id.id);
  return id;
}

SamplerId RecordingDevice::CreateSampler(const SamplerDesc& d) {
  auto id = inner->CreateSampler(d);
  if (id) samplerDescs[id.id] = d;
  Log("CreateSampler(comparison %d) -> sampler %u", d.comparison, id.id);
  return id;
}

ShaderId RecordingDevice::CreateShader(const ShaderCode& code) {
  auto id = inner->CreateShader(code);
  Log("CreateShader(%s) -> shader %u", StageName(code.stage), id.id);
  return id;
}

void RecordingDevice::ReleaseShader(ShaderId shader) {
  inner->ReleaseShader(shader);
  Log("ReleaseShader(shader %u)", shader.id);
}

void RecordingDevice::SetRenderTargets(int count, const RenderTargetViewId* views, DepthViewId depth) {
  inner->SetRenderTargets(count, views, depth);
  std::string list;
  // Views are listed as "rtv 3, rtv 4". A count of 0 leaves the list empty, giving
  // "SetRenderTargets(; dsv N)".
  for (int i = 0; i < count; ++i) list += (i ? ", rtv " : "rtv ") + std::to_string(views[i].id);
  Log("SetRenderTargets(%s; dsv %u)", list.c_str(), depth.id);
}

void RecordingDevice::SetViewport(const Viewport& v) {
  inner->SetViewport(v);
  Log("SetViewport(%g, %g, %g x %g, depth %g..%g)", v.topLeftX, v.topLeftY, v.width, v.height, v.minDepth,
      v.maxDepth);
}

void RecordingDevice::SetRasterState(RasterStateId state) {
  inner->SetRasterState(state);
  Log("SetRasterState(raster %u)", state.id);
}

void RecordingDevice::SetBlendState(BlendStateId state, const float f[4], uint32_t sampleMask) {
  inner->SetBlendState(state, f, sampleMask);
  // The factor is read back from the inner device's bound state rather than from f, so the log
  // shows what the device stored.
  const float* b = Bound().blendFactor;
  Log("SetBlendState(blend %u, factor %g %g %g %g, mask 0x%X)", state.id, b[0], b[1], b[2], b[3], sampleMask);
}

void RecordingDevice::SetDepthState(DepthStateId state, uint32_t stencilRef) {
  inner->SetDepthState(state, stencilRef);
  Log("SetDepthState(depth %u, ref %u)", state.id, stencilRef);
}

void RecordingDevice::SetShader(ShaderStage stage, ShaderId shader) {
  inner->SetShader(stage, shader);
  Log("SetShader(%s, shader %u)", StageName(stage), shader.id);
}

void RecordingDevice::SetConstantBuffer(ShaderStage stage, int slot, BufferId buffer) {
  inner->SetConstantBuffer(stage, slot, buffer);
  Log("SetConstantBuffer(%s, b%d, buffer %u)", StageName(stage), slot, buffer.id);
}

void RecordingDevice::SetShaderView(ShaderStage stage, int slot, ShaderViewId view) {
  inner->SetShaderView(stage, slot, view);
  Log("SetShaderView(%s, t%d, view %u)", StageName(stage), slot, view.id);
}

void RecordingDevice::SetSampler(ShaderStage stage, int slot, SamplerId sampler) {
  inner->SetSampler(stage, slot, sampler);
  Log("SetSampler(%s, s%d, sampler %u)", StageName(stage), slot, sampler.id);
}

void RecordingDevice::UpdateBuffer(BufferId buffer, const void* data) {
  inner->UpdateBuffer(buffer, data);
  Log("UpdateBuffer(buffer %u)", buffer.id);
  // Keeps the bytes so that tests can read what reached the buffer.
  auto size = bufferBytes.find(buffer.id);
  if (size != bufferBytes.end() && data) {
    const auto* first = static_cast<const uint8_t*>(data);
    calls.back().bytes.assign(first, first + size->second);
  }
}

bool RecordingDevice::CopyResource(TextureId dest, TextureId source) {
  bool done = inner->CopyResource(dest, source);
  // The inner result is returned unchanged and logged as "copied" or "refused".
  Log("CopyResource(texture %u <- texture %u) -> %s", dest.id, source.id, done ? "copied" : "refused");
  return done;
}

void RecordingDevice::GenerateMips(ShaderViewId view) {
  inner->GenerateMips(view);
  Log("GenerateMips(view %u)", view.id);
}

void RecordingDevice::ClearRenderTarget(RenderTargetViewId view, const float c[4]) {
  inner->ClearRenderTarget(view, c);
  Log("ClearRenderTarget(rtv %u, %g %g %g %g)", view.id, c[0], c[1], c[2], c[3]);
}

void RecordingDevice::ClearDepth(DepthViewId view, float depth) {
  inner->ClearDepth(view, depth);
  Log("ClearDepth(dsv %u, %g)", view.id, depth);
}

void RecordingDevice::DrawInstanced(uint32_t vertexCount, uint32_t instanceCount, uint32_t startVertex,
                                    uint32_t startInstance) {
  inner->DrawInstanced(vertexCount, instanceCount, startVertex, startInstance);
  Log("DrawInstanced(%u, %u, %u, %u)", vertexCount, instanceCount, startVertex, startInstance);
}

void RecordingDevice::Present() {
  inner->Present();
  Log("Present()");
}

bool RecordingDevice::ReadTexture(TextureId texture, int mip, int slice, ReadType type, void* out, size_t outBytes) {
  bool done = inner->ReadTexture(texture, mip, slice, type, out, outBytes);
  // done is printed as 0 or 1.
  Log("ReadTexture(texture %u, mip %d, slice %d) -> %d", texture.id, mip, slice, done);
  return done;
}

std::unique_ptr<GraphicsDevice> CreateTestDevice(const DeviceDesc& desc, std::string* error) {
  if (desc.kind == DeviceKind::Recording)
    return std::make_unique<RecordingDevice>(CreateNullDevice(desc.width, desc.height));
  // Every other kind goes to CreateGraphicsDevice with the caller's error pointer.
  return CreateGraphicsDevice(desc, error);
}

}  // namespace fx::platform::gfx
