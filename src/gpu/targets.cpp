// Render targets, the copy pool and snapshots of the current target.
#include "gpu/commands.h"
#include "program/bytes.h"
#include "program/fields.h"
#include "gpu/gpu_context.h"

namespace fx {
namespace {

using namespace platform::gfx;

constexpr Format kFormats[kFormatCodes] = {Format::Rgba8Unorm, Format::Rgba8Snorm, Format::Rgba16Float,
                                           Format::Rgba32Float};

// Format codes outside the table fall back to code 0, e.g. code 7 gives Rgba8Unorm.
Format FormatOfCode(int code) { return kFormats[code < kFormatCodes ? code : 0]; }

void CreateTarget(GpuContext& engine, RenderTarget& t, const uint8_t* cmd) {
  GraphicsDevice& device = *engine.gpu.render.device;
  const uint8_t sizeCode = Read(cmd, cmd::TargetDef::sizeCode), formatCode = Read(cmd, cmd::TargetDef::formatCode);
  const bool cube = Read(cmd, cmd::TargetDef::cube) == 1;
  // The size code decides the texture size and mip count; screen-relative codes use the screen
  // size at this moment.
  const TargetSize size = SizeOfCode(sizeCode, engine.gpu.screenWidth, engine.gpu.screenHeight);
  const Format format = FormatOfCode(formatCode);

  // A target declared again (a stream with no FrameStart) is kept when it matches.
  if (t.colourTexture) {
    const TextureDesc d = device.GetTextureDesc(t.colourTexture);
    // A match needs the same size, format and slice count; the mip count is not compared.
    if (d.width == size.width && d.height == size.height && d.format == format && d.arraySize == (cube ? 6 : 1))
      return;
    // Otherwise the whole record is reset before the new textures are made.
    t = RenderTarget{};
  }
  t.width = static_cast<float>(size.width);
  t.height = static_cast<float>(size.height);
  t.cubeFlag = Read(cmd, cmd::TargetDef::cube);
  t.formatCode = formatCode;
  t.colourTexture = device.CreateTexture(TextureDesc{.width = size.width, .height = size.height,
                                                     .mipLevels = size.mipLevels, .arraySize = cube ? 6 : 1,
                                                     .format = format, .cube = cube});
  // The shader view exists even with noViews, so such a target can be sampled, while mipCount, its
  // render and depth views, copyIndex and sizeCode keep their default values.
  t.colourView = device.CreateShaderView(t.colourTexture, {});
  if (Read(cmd, cmd::TargetDef::noViews) != 0) return;

  t.mipCount = size.mipCount;
  // A cube gets one render view per face at mip 0 only; other targets get one view per mip level
  // in column 0.
  if (cube) {
    for (int face = 0; face < kCubeFaces; ++face)
      t.renderViews[0][face] = device.CreateRenderTargetView(t.colourTexture, {.mipSlice = 0, .arraySlice = face});
  } else {
    for (int m = 0; m < size.mipCount; ++m)
      t.renderViews[m][0] = device.CreateRenderTargetView(t.colourTexture, {.mipSlice = m});
  }
  // Depth has the same size and levels but one slice, even for a cube; its shader view sees only
  // the top level.
  t.depthTexture = device.CreateTexture(TextureDesc{.width = size.width, .height = size.height,
                                                    .mipLevels = size.mipLevels, .format = Format::Depth32Float});
  for (int m = 0; m < size.mipCount; ++m) t.depthViews[m] = device.CreateDepthView(t.depthTexture, {.mipSlice = m});
  t.depthShaderView = device.CreateShaderView(t.depthTexture, {.mipLevels = 1});
  // The copy index packs format and size as format * 10 + size: format 2, size 3 gives 23, which
  // ColourCopyView splits again with / 10 and % 10.
  t.copyIndex = static_cast<uint8_t>(formatCode * 10 + sizeCode);
  t.sizeCode = sizeCode;
}

// The copy textures, made on first use like their views.
TextureId ColourCopy(GpuContext& engine, int copyIndex) {
  // Called for its side effect: the view call creates the pool texture if it is missing.
  ColourCopyView(engine, copyIndex);
  return copyIndex < kFormatCodes * kSizeCodes ? engine.gpu.copies.colourCopies[copyIndex] : TextureId{};
}

TextureId DepthCopy(GpuContext& engine, int sizeCode) {
  DepthCopyView(engine, sizeCode);
  return sizeCode < kSizeCodes ? engine.gpu.copies.depthCopies[sizeCode] : TextureId{};
}

}  // namespace

TargetSize SizeOfCode(int sizeCode, int32_t screenWidth, int32_t screenHeight) {
  // Codes 0 to 6 are squares of 32 << code with code + 6 levels: code 0 is 32 with 6 levels, code
  // 6 is 2048 with 12.
  if (sizeCode <= 6) {
    const int32_t side = 1 << (sizeCode + 5);
    return {side, side, sizeCode + 6, TargetMipViews(sizeCode)};
  }
  // Code 8 halves the screen, 9 quarters it, and any other code above 6 gives the full screen, all
  // with one level: 1920 x 1080 under code 9 gives 480 x 270.
  const int32_t divisor = sizeCode == 8 ? 2 : sizeCode == 9 ? 4 : 1;
  return {screenWidth / divisor, screenHeight / divisor, 1, 1};
}

void TargetDefCommand(GpuContext& engine) {
  Interpreter& in = engine.interp;
  // Targets are created only in a declaration pass that started at the project's beginning.
  if (!in.declarationPass || in.walkStart != engine.ProjectStart()) return;
  const int32_t n = in.nextTargetSlot++;
  // Slots are numbered in declaration order; past kMaxTargets the counter still advances but
  // nothing is created.
  if (n >= kMaxTargets) return;
  CreateTarget(engine, engine.gpu.targets[n], in.cursor);
}

ShaderViewId ColourCopyView(GpuContext& engine, int copyIndex) {
  CopyPool& pool = engine.gpu.copies;
  if (copyIndex < 0 || copyIndex >= kFormatCodes * kSizeCodes) return {};
  // Pool textures are made on first request and kept; a screen-sized copy keeps the screen size it
  // was made with.
  if (!pool.colourCopies[copyIndex]) {
    GraphicsDevice& device = *engine.gpu.render.device;
    const TargetSize s = SizeOfCode(copyIndex % 10, engine.gpu.screenWidth, engine.gpu.screenHeight);
    pool.colourCopies[copyIndex] = device.CreateTexture(
        {.width = s.width, .height = s.height, .mipLevels = s.mipLevels, .format = kFormats[copyIndex / 10]});
    pool.colourCopyViews[copyIndex] = device.CreateShaderView(pool.colourCopies[copyIndex], {});
  }
  return pool.colourCopyViews[copyIndex];
}

ShaderViewId DepthCopyView(GpuContext& engine, int sizeCode) {
  CopyPool& pool = engine.gpu.copies;
  if (sizeCode < 0 || sizeCode >= kSizeCodes) return {};
  // Depth copies are keyed by size code alone, so targets of different formats but one size share
  // a copy.
  if (!pool.depthCopies[sizeCode]) {
    GraphicsDevice& device = *engine.gpu.render.device;
    const TargetSize s = SizeOfCode(sizeCode, engine.gpu.screenWidth, engine.gpu.screenHeight);
    pool.depthCopies[sizeCode] = device.CreateTexture(
        {.width = s.width, .height = s.height, .mipLevels = s.mipLevels, .format = Format::Depth32Float});
    pool.depthCopyViews[sizeCode] = device.CreateShaderView(pool.depthCopies[sizeCode], {.mipLevels = 1});
  }
  return pool.depthCopyViews[sizeCode];
}

ShaderViewId CurrentColourCopyView(GpuContext& engine) {
  const GpuState& gpu = engine.gpu;
  // The screen uses kScreenSizeCode both as its colour copy index and as its depth size code.
  return ColourCopyView(engine, gpu.currentTarget == kScreenTarget ? kScreenSizeCode : gpu.targets[gpu.currentTarget].copyIndex);
}

ShaderViewId CurrentDepthCopyView(GpuContext& engine) {
  const GpuState& gpu = engine.gpu;
  return DepthCopyView(engine, gpu.currentTarget == kScreenTarget ? kScreenSizeCode : gpu.targets[gpu.currentTarget].sizeCode);
}

void SnapshotCurrentTarget(GpuContext& engine) {
  GpuState& gpu = engine.gpu;
  GraphicsDevice& device = *gpu.render.device;
  // The screen copies the back buffer and the main depth texture; a target copies its own colour
  // and depth textures into the pool entries its copyIndex and sizeCode select.
  if (gpu.currentTarget == kScreenTarget) {
    device.CopyResource(ColourCopy(engine, kScreenSizeCode), device.BackBuffer());
    device.CopyResource(DepthCopy(engine, kScreenSizeCode), gpu.render.mainDepthTexture);
    return;
  }
  const RenderTarget& t = gpu.targets[gpu.currentTarget];
  // A cube's six slices do not fit its one-slice copy: the device refuses and the copy stays.
  device.CopyResource(ColourCopy(engine, t.copyIndex), t.colourTexture);
  device.CopyResource(DepthCopy(engine, t.sizeCode), t.depthTexture);
}

}  // namespace fx
