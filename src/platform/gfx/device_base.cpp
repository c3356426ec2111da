/*
 * Keeps the device-independent half of a graphics device: one table of resolved descriptions per
 * object kind, whose 1-based positions are the handles, with id 0 meaning none. Each Create call
 * copies its description, replaces Default enum values with fixed choices, checks it, appends it
 * and only then calls the matching On* hook, so a backend always finds a complete record at id -
 * 1. Set calls record into bound, turn unknown ids into 0 and keep any texture range bound for
 * output out of the shader-view slots. Failures store a message in lastError and return a null id
 * or false.
 */
#include "platform/gfx/device_base.h"

#include <algorithm>
#include <cfloat>

namespace fx::platform::gfx {
namespace {

// Largest width or height CreateTexture accepts; at 16384 a full chain has 15 levels, which fits
// GlDevice's 16-bit per-level masks.
constexpr int kMaxTextureSize = 16384;
// Largest constant buffer in bytes; CreateConstantBuffer also requires a non-zero multiple of 16.
constexpr uint32_t kMaxConstantBufferBytes = 65536;

// Each Resolve overload swaps a Default value for a fixed choice: given by the caller where it
// differs by field (blend factors, comparisons), fixed inside otherwise (Add, Keep, Linear
// filtering, Clamp addressing).
Blend Resolve(Blend b, Blend fallback) { return b == Blend::Default ? fallback : b; }
BlendOp Resolve(BlendOp op) { return op == BlendOp::Default ? BlendOp::Add : op; }
Comparison Resolve(Comparison c, Comparison fallback) { return c == Comparison::Default ? fallback : c; }
StencilOp Resolve(StencilOp op) { return op == StencilOp::Default ? StencilOp::Keep : op; }
Filter Resolve(Filter f) { return f == Filter::Default ? Filter::Linear : f; }
AddressMode Resolve(AddressMode a) { return a == AddressMode::Default ? AddressMode::Clamp : a; }

// A face left entirely at Default gets Keep for all three operations and an Always test, so it
// passes everything and changes nothing.
void ResolveFace(StencilFaceDesc& f) {
  f.failOp = Resolve(f.failOp);
  f.depthFailOp = Resolve(f.depthFailOp);
  f.passOp = Resolve(f.passOp);
  f.func = Resolve(f.func, Comparison::Always);
}

// The returned id is the new table size, so the first entry gets 1 and a zero-initialised id never
// names a record.
template <typename Id, typename T>
Id Append(std::vector<T>& table, const T& value) {
  table.push_back(value);
  return Id{static_cast<uint32_t>(table.size())};
}

}  // namespace

// Halves the larger side until it reaches 1: 256x128 counts 256, 128, ..., 2 and stops at 9
// levels; 1x1 gives 1.
int FullMipCount(int width, int height) {
  int levels = 1;
  for (int size = std::max(width, height); size > 1; size /= 2) ++levels;
  return levels;
}

// The viewport stays all zeros until SetViewport is called.
DeviceBase::DeviceBase(int width, int height) : screenWidth(width), screenHeight(height) {
  bound.viewport = {0, 0, 0, 0, 0, 0};
}

// Returns false so callers can write return Fail(...), Id{}: the comma operator runs Fail for its
// message and yields the null id.
bool DeviceBase::Fail(const char* what) {
  lastError = what;
  return false;
}

// Screen-sized, one level, 8-bit RGBA; if creation fails backBuffer stays null and lastError says
// why.
void DeviceBase::CreateBackBuffer() {
  TextureDesc desc;
  desc.width = screenWidth;
  desc.height = screenHeight;
  desc.mipLevels = 1;
  desc.format = Format::Rgba8Unorm;
  backBuffer = CreateTexture(desc);
}

TextureId DeviceBase::CreateTexture(const TextureDesc& in) {
  TextureDesc desc = in;
  // A cube defaults to six slices and anything else to one, before the range checks below see the
  // value.
  if (desc.arraySize == 0) desc.arraySize = desc.cube ? 6 : 1;
  if (desc.width < 1 || desc.height < 1 || desc.width > kMaxTextureSize || desc.height > kMaxTextureSize)
    return Fail("texture size out of range"), TextureId{};
  // Unknown also marks slots whose backend creation failed (see below), and Count and above are
  // not formats.
  if (desc.format == Format::Unknown || desc.format >= Format::Count) return Fail("texture format"), TextureId{};
  int full = FullMipCount(desc.width, desc.height);
  // 0 asks for the full chain; with the bound on the next check, a 256x128 texture accepts 1 to 9
  // levels.
  if (desc.mipLevels == 0) desc.mipLevels = full;
  if (desc.mipLevels < 0 || desc.mipLevels > full) return Fail("texture mip levels"), TextureId{};
  // A cube must be square with exactly six slices; an arraySize of 0 was already turned into 6
  // above.
  if (desc.cube && (desc.arraySize != 6 || desc.width != desc.height)) return Fail("cube texture shape"), TextureId{};
  if (desc.arraySize < 1 || desc.arraySize > 2048) return Fail("texture array size"), TextureId{};
  // Appended before the hook so the backend can read textures[id - 1]. On hook failure the slot
  // stays, later ids keep their numbers, and the Unknown format makes every view creation, copy
  // and read reject it.
  textures.push_back(desc);
  if (!OnCreateTexture(static_cast<uint32_t>(textures.size()))) {
    textures.back().format = Format::Unknown;  // keeps ids dense; the slot stays unusable
    return TextureId{};
  }
  return TextureId{static_cast<uint32_t>(textures.size())};
}

RenderTargetViewId DeviceBase::CreateRenderTargetView(TextureId texture, const RenderTargetViewDesc& desc) {
  const TextureDesc* t = Get(textures, texture.id);
  // Depth textures take depth views instead; Unknown rejects a texture whose backend creation
  // failed.
  if (!t || t->format == Format::Unknown || t->format == Format::Depth32Float) return Fail("render target texture"), RenderTargetViewId{};
  // A render target view covers exactly one mip and one slice of its texture.
  if (desc.mipSlice < 0 || desc.mipSlice >= t->mipLevels || desc.arraySlice < 0 || desc.arraySlice >= t->arraySize)
    return Fail("render target view range"), RenderTargetViewId{};
  // This one-mip, one-slice range is what OverlapsOutput compares against shader views.
  auto id = Append<RenderTargetViewId>(renderTargetViews, ViewRecord{texture, {texture.id, desc.mipSlice, 1, desc.arraySlice, 1}});
  // On hook failure the record stays but loses its texture, so SetRenderTargets, ClearRenderTarget
  // and OverlapsOutput all treat the id as empty.
  if (!OnCreateRenderTargetView(id.id)) {
    renderTargetViews.back().texture = {};
    renderTargetViews.back().range.texture = 0;
    return {};
  }
  return id;
}

DepthViewId DeviceBase::CreateDepthView(TextureId texture, const DepthViewDesc& desc) {
  const TextureDesc* t = Get(textures, texture.id);
  // Only Depth32Float textures take depth views.
  if (!t || t->format != Format::Depth32Float) return Fail("depth view texture"), DepthViewId{};
  if (desc.mipSlice < 0 || desc.mipSlice >= t->mipLevels) return Fail("depth view mip"), DepthViewId{};
  // A depth view covers one mip across every slice, so binding it for output hides every slice of
  // that mip from shader views.
  auto id = Append<DepthViewId>(depthViews, ViewRecord{texture, {texture.id, desc.mipSlice, 1, 0, t->arraySize}});
  if (!OnCreateDepthView(id.id)) {
    depthViews.back().texture = {};
    depthViews.back().range.texture = 0;
    return {};
  }
  return id;
}

ShaderViewId DeviceBase::CreateShaderView(TextureId texture, const ShaderViewDesc& desc) {
  const TextureDesc* t = Get(textures, texture.id);
  if (!t || t->format == Format::Unknown) return Fail("shader view texture"), ShaderViewId{};
  ViewDimension dim = desc.dimension;
  // Default picks the widest dimension the texture allows: Cube for a cube texture, an array when
  // it has more than one slice, plain 2D otherwise.
  if (dim == ViewDimension::Default)
    dim = t->cube ? ViewDimension::Cube : t->arraySize > 1 ? ViewDimension::Texture2DArray : ViewDimension::Texture2D;
  // mipLevels of 0 or less means every level from mostDetailedMip down: a 9-level texture with
  // mostDetailedMip 2 gives 7 levels, 2 through 8.
  int mips = desc.mipLevels <= 0 ? t->mipLevels - desc.mostDetailedMip : desc.mipLevels;
  int first = desc.firstArraySlice;
  // Likewise an arraySize of 0 or less takes every slice from firstArraySlice to the end.
  int slices = desc.arraySize <= 0 ? t->arraySize - first : desc.arraySize;
  // A plain 2D view reads a single slice, the one at firstArraySlice.
  if (dim == ViewDimension::Texture2D) slices = 1;
  // A cube view always spans all six faces from slice 0, whatever the description asks for.
  if (dim == ViewDimension::Cube) {
    if (!t->cube) return Fail("cube view of a texture that is not a cube"), ShaderViewId{};
    first = 0;
    slices = 6;
  }
  // Checked after the defaults, so a mostDetailedMip at or past the last level leaves mips below 1
  // and fails here.
  if (desc.mostDetailedMip < 0 || mips < 1 || desc.mostDetailedMip + mips > t->mipLevels || first < 0 ||
      slices < 1 || first + slices > t->arraySize)
    return Fail("shader view range"), ShaderViewId{};
  // The resolved dimension is stored; GlDevice picks the GL view target and the binding kind from
  // it.
  auto id = Append<ShaderViewId>(shaderViews, ViewRecord{texture, {texture.id, desc.mostDetailedMip, mips, first, slices}, dim});
  if (!OnCreateShaderView(id.id)) {
    shaderViews.back().texture = {};
    shaderViews.back().range.texture = 0;
    return {};
  }
  return id;
}

BufferId DeviceBase::CreateConstantBuffer(uint32_t bytes) {
  // 48 bytes passes; 40 (not a multiple of 16), 0 and 65552 fail.
  if (bytes == 0 || bytes % 16 != 0 || bytes > kMaxConstantBufferBytes)
    return Fail("constant buffer size must be a non-zero multiple of 16 up to 65536"), BufferId{};
  // The table holds sizes only; the contents live in the backend.
  auto id = Append<BufferId>(bufferSizes, bytes);
  if (!OnCreateConstantBuffer(id.id)) {
    // A size of 0 marks the failed slot: SetConstantBuffer and UpdateBuffer both require a
    // non-zero size.
    bufferSizes.back() = 0;
    return {};
  }
  return id;
}

// Default fill is Solid and default culling Back; every other field is stored as given.
RasterStateId DeviceBase::CreateRasterState(const RasterDesc& in) {
  RasterDesc desc = in;
  if (desc.fillMode == FillMode::Default) desc.fillMode = FillMode::Solid;
  if (desc.cullMode == CullMode::Default) desc.cullMode = CullMode::Back;
  auto id = Append<RasterStateId>(rasterStates, desc);
  return OnCreateRasterState(id.id) ? id : RasterStateId{};
}

BlendStateId DeviceBase::CreateBlendState(const BlendDesc& in) {
  BlendDesc desc = in;
  // Without independentBlendEnable only entry 0 is resolved, at i = 0, and every later entry is
  // then copied from it, so each target gets the already-resolved first entry.
  for (int i = 0; i < kMaxColourOutputs; ++i) {
    RenderTargetBlendDesc& rt = desc.renderTarget[desc.independentBlendEnable ? i : 0];
    if (!desc.independentBlendEnable && i > 0) {
      desc.renderTarget[i] = desc.renderTarget[0];
      continue;
    }
    // Defaults are source One and destination Zero with Add, for colour and alpha alike: a blend
    // that just writes the source.
    rt.srcBlend = Resolve(rt.srcBlend, Blend::One);
    rt.destBlend = Resolve(rt.destBlend, Blend::Zero);
    rt.blendOp = Resolve(rt.blendOp);
    rt.srcBlendAlpha = Resolve(rt.srcBlendAlpha, Blend::One);
    rt.destBlendAlpha = Resolve(rt.destBlendAlpha, Blend::Zero);
    rt.blendOpAlpha = Resolve(rt.blendOpAlpha);
    // 0 means all four channels, the kWriteMaskNone sentinel means none, and any other value keeps
    // only its low four bits.
    rt.writeMask = rt.writeMask == 0 ? 0xF : rt.writeMask == kWriteMaskNone ? 0 : (rt.writeMask & 0xF);
  }
  auto id = Append<BlendStateId>(blendStates, desc);
  return OnCreateBlendState(id.id) ? id : BlendStateId{};
}

// Depth defaults to Less and both stencil faces to Keep/Always; enable flags and masks are stored
// as given.
DepthStateId DeviceBase::CreateDepthState(const DepthStencilDesc& in) {
  DepthStencilDesc desc = in;
  desc.depthFunc = Resolve(desc.depthFunc, Comparison::Less);
  ResolveFace(desc.frontFace);
  ResolveFace(desc.backFace);
  auto id = Append<DepthStateId>(depthStates, desc);
  return OnCreateDepthState(id.id) ? id : DepthStateId{};
}

SamplerId DeviceBase::CreateSampler(const SamplerDesc& in) {
  SamplerDesc desc = in;
  desc.minFilter = Resolve(desc.minFilter);
  desc.magFilter = Resolve(desc.magFilter);
  desc.mipFilter = Resolve(desc.mipFilter);
  desc.addressU = Resolve(desc.addressU);
  desc.addressV = Resolve(desc.addressV);
  desc.addressW = Resolve(desc.addressW);
  desc.comparisonFunc = Resolve(desc.comparisonFunc, Comparison::Never);
  // Both limits at 0 counts as unset, and maxLod becomes FLT_MAX so every level is reachable; a
  // description that sets only minLod keeps maxLod at 0.
  if (desc.minLod == 0 && desc.maxLod == 0) desc.maxLod = FLT_MAX;
  auto id = Append<SamplerId>(samplers, desc);
  return OnCreateSampler(id.id) ? id : SamplerId{};
}

ShaderId DeviceBase::CreateShader(const ShaderCode& code) {
  if (!code.ok) return Fail("shader code did not compile"), ShaderId{};
  // The stage is kept for SetShader's check, and shaderReleased grows alongside so both share the
  // id's index, even when the hook then fails.
  auto id = Append<ShaderId>(shaderStages, code.stage);
  shaderReleased.push_back(0);
  return OnCreateShader(id.id, code) ? id : ShaderId{};
}

// Searches the shader slot of every stage in bound.
bool DeviceBase::ShaderBound(ShaderId shader) const {
  for (const StageBindings& s : bound.stages)
    if (s.shader == shader) return true;
  return false;
}

void DeviceBase::ReleaseShader(ShaderId shader) {
  // Unknown ids and shaders already released or already waiting are ignored.
  if (!Get(shaderStages, shader.id) || shaderReleased[shader.id - 1] != 0) return;
  // A shader still bound in some stage is only marked; SetShader releases it when the last stage
  // lets it go.
  if (ShaderBound(shader)) {
    shaderReleased[shader.id - 1] = 1;  // goes when it is unbound
    return;
  }
  // State 2 is final: SetShader binds nothing for this id from now on.
  shaderReleased[shader.id - 1] = 2;
  OnReleaseShader(shader.id);
}

TextureDesc DeviceBase::GetTextureDesc(TextureId texture) const {
  const TextureDesc* t = Get(textures, texture.id);
  return t ? *t : TextureDesc{};
}

TextureId DeviceBase::GetViewTexture(ShaderViewId view) const {
  const ViewRecord* v = Get(shaderViews, view.id);
  return v ? v->texture : TextureId{};
}

TextureId DeviceBase::GetViewTexture(RenderTargetViewId view) const {
  const ViewRecord* v = Get(renderTargetViews, view.id);
  return v ? v->texture : TextureId{};
}

// True when any bound colour view or the bound depth view shares a mip and a slice with range.
bool DeviceBase::OverlapsOutput(const Subresources& range) const {
  for (int i = 0; i < bound.colourCount; ++i)
    if (const ViewRecord* v = Get(renderTargetViews, bound.colour[i].id); v && v->range.Overlaps(range)) return true;
  const ViewRecord* d = Get(depthViews, bound.depth.id);
  return d && d->range.Overlaps(range);
}

void DeviceBase::SetRenderTargets(int count, const RenderTargetViewId* views, DepthViewId depth) {
  // count is clamped to 0..kMaxColourOutputs and views is read only below it, so views may be null
  // when count is 0.
  count = std::clamp(count, 0, kMaxColourOutputs);
  for (int i = 0; i < kMaxColourOutputs; ++i) {
    RenderTargetViewId v = i < count ? views[i] : RenderTargetViewId{};
    // Slots past count, unknown ids and views whose backend creation failed all become 0.
    bound.colour[i] = Get(renderTargetViews, v.id) && renderTargetViews[v.id - 1].texture ? v : RenderTargetViewId{};
  }
  bound.colourCount = count;
  bound.depth = Get(depthViews, depth.id) && depthViews[depth.id - 1].texture ? depth : DepthViewId{};
  // A resource bound for output is unbound from every shader-view slot that reads it.
  for (StageBindings& stage : bound.stages)
    for (ShaderViewId& view : stage.views)
      if (view && OverlapsOutput(shaderViews[view.id - 1].range)) view = {};
}

void DeviceBase::SetRasterState(RasterStateId state) {
  // Unknown ids bind 0, for which GlDevice applies Direct3D's defaults.
  bound.raster = Get(rasterStates, state.id) ? state : RasterStateId{};
}

void DeviceBase::SetBlendState(BlendStateId state, const float blendFactor[4], uint32_t sampleMask) {
  bound.blend = Get(blendStates, state.id) ? state : BlendStateId{};
  // A null blendFactor means all ones.
  static constexpr float kOnes[4] = {1, 1, 1, 1};
  const float* factor = blendFactor ? blendFactor : kOnes;
  std::copy(factor, factor + 4, bound.blendFactor);
  bound.sampleMask = sampleMask;
}

void DeviceBase::SetDepthState(DepthStateId state, uint32_t stencilRef) {
  bound.depthState = Get(depthStates, state.id) ? state : DepthStateId{};
  bound.stencilRef = stencilRef;
}

void DeviceBase::SetShader(ShaderStage stage, ShaderId shader) {
  const ShaderStage* s = Get(shaderStages, shader.id);
  // The shader must exist, belong to this stage and not be fully released; one released while
  // bound (state 1) can still be bound again and keeps waiting.
  const bool usable = s && *s == stage && shaderReleased[shader.id - 1] != 2;
  ShaderId& slot = bound.stages[static_cast<int>(stage)].shader;
  const ShaderId old = slot;
  slot = usable ? shader : ShaderId{};
  // When this call moves a waiting shader out of its last slot it is released now; rebinding the
  // same id changes nothing.
  if (old && old != slot && shaderReleased[old.id - 1] == 1 && !ShaderBound(old)) {
    shaderReleased[old.id - 1] = 2;
    OnReleaseShader(old.id);
  }
}

void DeviceBase::SetConstantBuffer(ShaderStage stage, int slot, BufferId buffer) {
  // Out-of-range slots are ignored, not cleared.
  if (slot < 0 || slot >= kMaxConstantBuffers) return;
  const uint32_t* size = Get(bufferSizes, buffer.id);
  // A buffer whose backend creation failed has size 0 and binds as 0.
  bound.stages[static_cast<int>(stage)].constantBuffers[slot] = size && *size ? buffer : BufferId{};
}

// Shader views and outputs never share subresources: SetRenderTargets clears readers of a new
// output and this side refuses a reader of a current one, so the order of the two calls decides
// which binding survives.
void DeviceBase::SetShaderView(ShaderStage stage, int slot, ShaderViewId view) {
  if (slot < 0 || slot >= kMaxShaderViews) return;
  const ViewRecord* v = Get(shaderViews, view.id);
  // A view of a resource that is bound for output binds nothing.
  bool usable = v && v->texture && !OverlapsOutput(v->range);
  bound.stages[static_cast<int>(stage)].views[slot] = usable ? view : ShaderViewId{};
}

void DeviceBase::SetSampler(ShaderStage stage, int slot, SamplerId sampler) {
  if (slot < 0 || slot >= kMaxSamplers) return;
  bound.stages[static_cast<int>(stage)].samplers[slot] = Get(samplers, sampler.id) ? sampler : SamplerId{};
}

void DeviceBase::UpdateBuffer(BufferId buffer, const void* data) {
  const uint32_t* size = Get(bufferSizes, buffer.id);
  // Unknown or failed buffers and a null data pointer do nothing; the backend reads the buffer's
  // full recorded size from data.
  if (size && *size && data) OnUpdateBuffer(buffer.id, data);
}

bool DeviceBase::CopyResource(TextureId dest, TextureId source) {
  const TextureDesc* d = Get(textures, dest.id);
  const TextureDesc* s = Get(textures, source.id);
  // Checking only dest's format is enough: the description check below requires equal formats, so
  // a failed source is caught there.
  if (!d || !s || dest == source || d->format == Format::Unknown) return Fail("copy between missing or equal resources");
  // Every field that shapes the storage must match; the copy always covers every level and slice.
  if (d->width != s->width || d->height != s->height || d->mipLevels != s->mipLevels ||
      d->arraySize != s->arraySize || d->format != s->format || d->cube != s->cube)
    return Fail("copy between resources of different descriptions");
  OnCopyResource(dest.id, source.id);
  return true;
}

void DeviceBase::GenerateMips(ShaderViewId view) {
  const ViewRecord* v = Get(shaderViews, view.id);
  // Single-mip views and depth textures are skipped without setting lastError.
  if (v && v->texture && v->range.mipCount > 1 && textures[v->texture.id - 1].format != Format::Depth32Float)
    OnGenerateMips(view.id);
}

void DeviceBase::ClearRenderTarget(RenderTargetViewId view, const float rgba[4]) {
  const ViewRecord* v = Get(renderTargetViews, view.id);
  if (v && v->texture) OnClearRenderTarget(view.id, rgba);
}

void DeviceBase::ClearDepth(DepthViewId view, float depth) {
  const ViewRecord* v = Get(depthViews, view.id);
  // Depths outside 0..1 are clamped, so 1.5 clears to 1.
  if (v && v->texture) OnClearDepth(view.id, std::clamp(depth, 0.0f, 1.0f));
}

void DeviceBase::DrawInstanced(uint32_t vertexCount, uint32_t instanceCount, uint32_t startVertex,
                               uint32_t startInstance) {
  // No vertices, no instances or no shader in stage 0 drops the draw; a missing stage-1 shader
  // does not.
  if (vertexCount == 0 || instanceCount == 0 || !bound.stages[0].shader) return;
  OnDraw(vertexCount, instanceCount, startVertex, startInstance);
}

bool DeviceBase::ReadTexture(TextureId texture, int mip, int slice, ReadType type, void* out, size_t outBytes) {
  const TextureDesc* t = Get(textures, texture.id);
  if (!t || t->format == Format::Unknown || mip < 0 || mip >= t->mipLevels || slice < 0 || slice >= t->arraySize)
    return Fail("read outside the texture");
  // Each mip halves the size but never below 1: a 256x128 texture at mip 8 is 1x1.
  size_t texels = size_t(std::max(1, t->width >> mip)) * size_t(std::max(1, t->height >> mip));
  // Float32 takes four floats per texel, the other type four bytes: 64x32 at Float32 needs 2048 *
  // 16 = 32768 bytes.
  size_t need = texels * (type == ReadType::Float32 ? 16 : 4);
  if (outBytes < need) return Fail("read buffer too small");
  return OnReadTexture(texture.id, mip, slice, type, out);
}

}  // namespace fx::platform::gfx
